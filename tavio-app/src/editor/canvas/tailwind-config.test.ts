import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { readTailwindConfig } from "./tailwind-config";

describe("readTailwindConfig", () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => warn.mockRestore());

  test("plain data is read whole", () => {
    const text = `tailwind.config = {
      // brand colours
      darkMode: 'class',
      theme: { extend: { colors: { brand: "#ff0000", 'brand-dark': '#800000' }, spacing: { 18: '4.5rem' } } },
      corePlugins: [ 'preflight', ],
      important: false, prefix: null, ratio: -1.5e2,
    };`;
    expect(readTailwindConfig(text)).toEqual({
      darkMode: "class",
      theme: { extend: { colors: { brand: "#ff0000", "brand-dark": "#800000" }, spacing: { "18": "4.5rem" } } },
      corePlugins: ["preflight"],
      important: false,
      prefix: null,
      ratio: -150,
    });
    expect(warn).not.toHaveBeenCalled();
  });

  test.each([
    ["a function", "tailwind.config = { theme: { extend: {} }, plugins: [function () { window.x = 1 }] }", { theme: { extend: {} }, plugins: [] }],
    ["an arrow function", "tailwind.config = { content: () => { window.x = 1 }, a: 1 }", { a: 1 }],
    ["a call", "tailwind.config = { plugins: [require('forms')], a: 'b' }", { plugins: [], a: "b" }],
    ["a template literal", "tailwind.config = { a: `${window.x = 1}`, b: 2 }", { b: 2 }],
    ["a method", "tailwind.config = { theme() { return {} }, b: true }", { b: true }],
    ["a variable", "tailwind.config = { a: window.location, b: 'c' }", { b: "c" }],
  ])("%s is dropped with a warning", (_name, text, data) => {
    expect(readTailwindConfig(text)).toEqual(data);
    expect(warn).toHaveBeenCalled();
  });

  test.each([
    ["not an assignment", "window.tailwind = {}"],
    ["not an object", "tailwind.config = makeConfig()"],
    ["cut short", "tailwind.config = { a: 'b'"],
  ])("%s gives none", (_name, text) => {
    expect(readTailwindConfig(text)).toBeNull();
  });
});
