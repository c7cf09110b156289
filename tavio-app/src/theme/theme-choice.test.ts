import { describe, expect, test } from "vitest";
import { readChoice, resolveTheme } from "./theme-choice";

describe("stored theme word", () => {
  test.each([
    [null, "system"],
    ["", "system"],
    ["Dark", "system"],
    ["sepia", "system"],
    [" light", "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
  ] as const)("%j reads as %s", (stored, choice) => {
    expect(readChoice(stored)).toBe(choice);
  });
});

describe("resolved theme", () => {
  test.each([
    ["light", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["system", false, "light"],
    ["system", true, "dark"],
  ] as const)("%s with a dark system scheme %s is %s", (choice, systemIsDark, resolved) => {
    expect(resolveTheme(choice, systemIsDark)).toBe(resolved);
  });

  test.each([null, "bogus", "DARK"])("nothing valid stored (%j) follows the system", (stored) => {
    expect(resolveTheme(readChoice(stored), true)).toBe("dark");
    expect(resolveTheme(readChoice(stored), false)).toBe("light");
  });
});
