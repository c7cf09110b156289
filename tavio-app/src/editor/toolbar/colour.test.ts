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
