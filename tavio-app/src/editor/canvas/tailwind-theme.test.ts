import { expect, test } from "vitest";
import { themeCssFromConfig } from "./tailwind-theme";

test("theme and extend become theme variables", () => {
  const css = themeCssFromConfig({
    theme: {
      colors: { brand: { DEFAULT: "#f00", dark: "#800" } },
      extend: { fontFamily: { display: ["Inter", "sans-serif"] }, spacing: { 18: "4.5rem" }, other: "x" },
    },
  });
  expect(css).toBe(
    "@theme {\n  --color-brand: #f00;\n  --color-brand-dark: #800;\n  --font-display: Inter, sans-serif;\n  --spacing-18: 4.5rem;\n}",
  );
});

test("a value cannot end its declaration or the rule", () => {
  const css = themeCssFromConfig({ theme: { colors: { "x;y": "red; } body { display: none" } } });
  expect(css).toBe("@theme {\n  --color-xy: red  body  display: none;\n}");
});

test("no theme gives nothing", () => {
  expect(themeCssFromConfig({ darkMode: "class" })).toBe("");
});
