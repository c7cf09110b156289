import { describe, expect, test } from "vitest";
import { componentKind, imageZoomText, linkAttributes, styleNumber, toggledFontWeight } from "./selection-facts";

test.each([
  ["text", "div", "text"],
  [undefined, "section", "container"],
  [undefined, "figure", "other"],
  ["image", "div", "image"],
  [undefined, "IMG", "image"],
  ["wrapper", "body", "container"],
  [undefined, "h3", "text"],
])("type %s, tag %s is %s", (type, tag, kind) => {
  expect(componentKind(type, tag)).toBe(kind);
});

test.each([
  ["600", "700"],
  ["700", "400"],
  ["bold", "400"],
  ["400", "700"],
])("bold toggle on %s sets %s", (weight, next) => {
  expect(toggledFontWeight(weight)).toBe(next);
});

test.each([
  [1.5, 1, 1.5],
  ["20%", 0, 20],
  ["-12.5%", 0, -12.5],
  ["", 1, 1],
  [undefined, 1, 1],
  ["abc", 0, 0],
])("style number of %j", (value, fallback, n) => {
  expect(styleNumber(value, fallback)).toBe(n);
});

describe("linkAttributes", () => {
  test("an external address opens apart; a local one loses target and rel only", () => {
    const external = linkAttributes({ class: "btn", href: "/x" }, "HTTP://Example.test");
    expect(external).toEqual({ class: "btn", href: "HTTP://Example.test", target: "_blank", rel: "noopener noreferrer" });
    expect(linkAttributes(external, "/about")).toEqual({ class: "btn", href: "/about" });
  });
});

test("zoom is written with two decimals", () => {
  expect(imageZoomText(1.5)).toBe("1.50");
  expect(imageZoomText(2)).toBe("2.00");
});
