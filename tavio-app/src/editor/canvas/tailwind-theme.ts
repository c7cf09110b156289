import type { ConfigValue } from "./tailwind-config";

// Turns the theme of a page's Tailwind configuration (read as data) into the
// theme variables the in-browser compiler understands. Only the common keys
// are carried over; values are cut at characters that would end a declaration.

const NAMESPACES: Record<string, string> = {
  colors: "color",
  fontFamily: "font",
  fontSize: "text",
  spacing: "spacing",
  borderRadius: "radius",
  boxShadow: "shadow",
  screens: "breakpoint",
};

const safeName = (name: string) => name.replace(/[^\w-]/g, "");
const safeValue = (value: string) => value.replace(/[;{}<>]/g, "");

function cssValue(value: ConfigValue): string | null {
  if (typeof value === "string") return safeValue(value);
  if (typeof value === "number") return String(value);
  // fontFamily lists and fontSize pairs: the first entry, or the whole list.
  if (Array.isArray(value)) {
    if (value.every((entry) => typeof entry === "string")) return safeValue((value as string[]).join(", "));
    return typeof value[0] === "string" ? safeValue(value[0]) : null;
  }
  return null;
}

function collect(prefix: string, value: ConfigValue, out: string[]): void {
  if (value !== null && typeof value === "object" && !Array.isArray(value)) {
    for (const [key, inner] of Object.entries(value)) {
      const name = key === "DEFAULT" ? prefix : `${prefix}-${safeName(key)}`;
      collect(name, inner, out);
    }
    return;
  }
  const css = cssValue(value);
  if (css !== null && css.trim() !== "") out.push(`  --${prefix}: ${css};`);
}

export function themeCssFromConfig(config: { [key: string]: ConfigValue }): string {
  const theme = config.theme;
  if (theme === null || typeof theme !== "object" || Array.isArray(theme)) return "";
  const sections = [theme, theme.extend].filter(
    (section): section is { [key: string]: ConfigValue } =>
      section !== null && typeof section === "object" && !Array.isArray(section),
  );
  const lines: string[] = [];
  for (const section of sections) {
    for (const [key, namespace] of Object.entries(NAMESPACES)) {
      if (section[key] !== undefined) collect(namespace, section[key], lines);
    }
  }
  return lines.length ? `@theme {\n${lines.join("\n")}\n}` : "";
}
