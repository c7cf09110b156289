import { describe, expect, test } from "vitest";
import { cssColourToHex, hexToHsv, hsvToHex, isHexColour } from "./colour";

describe("cssColourToHex", () => {
  test.each([
    ["", "#000000"],
    ["rgb(59, 130, 246)", "#3b82f6"],
    ["rgba(0, 0, 0, 0)", "#000000"],
    ["#FF0000", "#ff0000"],
    ["#abcdef80", "#abcdef"],
    ["transparent", "#000000"],
    ["rgb(1, 2)", "#000000"],
    // Tailwind's gray-700, blue-500 and red-500 as the browser computes them.
    ["oklch(0.373 0.034 259.733)", "#364153"],
    ["oklch(37.3% 0.034 259.733)", "#364153"],
    ["oklch(0.623 0.214 259.815)", "#2b7fff"],
    ["oklch(0.637 0.237 25.331)", "#fb2c36"],
    ["oklch(0.5 0.1 2rad)", "#62691b"],
    ["oklch(0.5 none none)", "#636363"],
    // A colour mixed with an opacity modifier.
    ["oklab(0.373 -0.00631 -0.0333 / 0.5)", "#364153"],
    ["lab(50 0 0)", "#777777"],
    ["lch(54.29 106.84 40.86)", "#ff0000"],
    ["color(srgb 0.2 0.4 0.6)", "#336699"],
    ["color(srgb 1.2 -0.1 0.5 / 0.5)", "#ff0080"],
    ["color(srgb-linear 0.2 0.4 0.6)", "#7caacb"],
    ["color(display-p3 0.5 0.6 0.7)", "#799ab5"],
    ["color(xyz-d65 0.2 0.3 0.4)", "#00a7a4"],
    ["color(xyz-d50 0.2 0.3 0.4)", "#00a8bd"],
    ["color(rec2020 0.2 0.4 0.6)", "#000000"],
    ["rgba(59, 130, 246, 0.5)", "#3b82f6"],
    ["rgb(59 130 246 / 50%)", "#3b82f6"],
    ["rgb(300, -20, 127.5)", "#ff0080"],
    ["rgb(100%, 50%, 0%)", "#ff8000"],
    ["#AbC", "#aabbcc"],
    ["#zzzzzz", "#000000"],
  ])("%s -> %s", (css, hex) => {
    expect(cssColourToHex(css)).toBe(hex);
  });
});

describe("HSV and hex", () => {
  test.each([
    [{ h: 0, s: 100, v: 100 }, "#ff0000"],
    [{ h: 360, s: 100, v: 100 }, "#ff0000"],
    [{ h: 120, s: 100, v: 50 }, "#008000"],
    [{ h: 240, s: 100, v: 100 }, "#0000ff"],
    [{ h: 0, s: 0, v: 0 }, "#000000"],
    [{ h: 0, s: 0, v: 100 }, "#ffffff"],
    [{ h: 300, s: 50, v: 80 }, "#cc66cc"],
  ])("%o -> %s", (hsv, hex) => {
    expect(hsvToHex(hsv)).toBe(hex);
  });

  test.each([
    ["#ff0000", { h: 0, s: 100, v: 100 }],
    ["#00ff00", { h: 120, s: 100, v: 100 }],
    ["#0000ff", { h: 240, s: 100, v: 100 }],
    ["#ff00ff", { h: 300, s: 100, v: 100 }],
    ["#000000", { h: 0, s: 0, v: 0 }],
    ["#808080", { h: 0, s: 0, v: (128 / 255) * 100 }],
  ])("%s -> %o", (hex, hsv) => {
    const got = hexToHsv(hex);
    expect(got.h).toBeCloseTo(hsv.h, 6);
    expect(got.s).toBeCloseTo(hsv.s, 6);
    expect(got.v).toBeCloseTo(hsv.v, 6);
  });

  test("every byte survives hex -> HSV -> hex", () => {
    for (const hex of ["#3b82f6", "#123456", "#fedcba", "#010203", "#7f7f80"]) {
      expect(hsvToHex(hexToHsv(hex))).toBe(hex);
    }
  });

  test.each([
    ["#FF0000", true],
    ["#ff00", false],
    ["ff0000", false],
    ["#ff00zz", false],
  ])("%s is a hex colour: %s", (text, ok) => {
    expect(isHexColour(text)).toBe(ok);
  });
});
