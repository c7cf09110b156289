import { twMerge } from "tailwind-merge";

export type ClassValue = string | number | null | undefined | false | ClassValue[] | Record<string, unknown>;

function collect(value: ClassValue, into: string[]) {
  if (!value) return;
  if (typeof value === "string" || typeof value === "number") {
    into.push(String(value));
  } else if (Array.isArray(value)) {
    value.forEach((item) => collect(item, into));
  } else {
    for (const [name, taken] of Object.entries(value)) if (taken) into.push(name);
  }
}

// Joins class arguments; of two Tailwind utilities that set the same thing the later one wins.
export function joinClassNames(...values: ClassValue[]): string {
  const pieces: string[] = [];
  collect(values, pieces);
  return twMerge(pieces.join(" "));
}
