import { expect, test } from "vitest";
import { fontButtonLabel, fontChoiceValue, fontSizeNumber } from "./fonts";

test.each([
  ['"Playfair Display", serif', "Playfair D…"],
  ["Inter, sans-serif", "Inter"],
  ["'JetBrains Mono'", "JetBrains …"],
  ["sans-serif", "sans-serif"],
])("font button for %s shows %s", (family, label) => {
  expect(fontButtonLabel(family)).toBe(label);
});

test.each([
  ["16px", 16],
  ["120px", 120],
  ["12.5px", 12],
  ["normal", 16],
  [undefined, 16],
])("font size %s reads as %i", (size, n) => {
  expect(fontSizeNumber(size)).toBe(n);
});

test("a chosen font is sent quoted with the sans-serif fallback", () => {
  expect(fontChoiceValue("EB Garamond")).toBe("'EB Garamond', sans-serif");
});
