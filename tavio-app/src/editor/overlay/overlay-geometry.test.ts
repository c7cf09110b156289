import { describe, expect, test } from "vitest";
import {
  boxMoved,
  draggedSpacing,
  dropPosition,
  handlePlacement,
  leadingInteger,
  pannedOffsets,
  selectionLabel,
  spacingChange,
  type SpacingProperty,
} from "./overlay-geometry";

const element = (tagName: string, className: string | null) =>
  ({ tagName, getAttribute: (name: string) => (name === "class" ? className : null) }) as unknown as Element;

describe("selectionLabel", () => {
  test.each([
    ["DIV", "gjs-selected hero", ".hero"],
    ["DIV", "gjs-selected gjs-hovered", "DIV"],
    ["SPAN", "  note  big", ".note"],
    ["P", "lead", "P"],
    ["section", null, "SECTION"],
    ["DIV", null, "DIV"],
    ["", null, "ELEMENT"],
  ])("%s with class %s is %s", (tag, className, label) => {
    expect(selectionLabel(element(tag, className))).toBe(label);
  });

  test("no element, no label", () => {
    expect(selectionLabel(null)).toBe("");
  });
});

describe("boxMoved", () => {
  const box = { x: 10, y: 20, width: 100, height: 50 };
  test.each([
    [{ ...box, x: 10.4 }, false],
    [{ ...box, y: 20.5 }, true],
    [{ ...box, width: 99.6 }, false],
    [{ ...box, height: 49.5 }, true],
    [null, true],
  ])("%o", (next, moved) => {
    expect(boxMoved(box, next)).toBe(moved);
  });

  test("nothing before and nothing now is no change", () => {
    expect(boxMoved(null, null)).toBe(false);
  });
});

describe("dropPosition", () => {
  test.each([
    [109, "before"],
    [110, "after"],
    [150, "after"],
  ])("pointer at %i over 100..120", (y, position) => {
    expect(dropPosition(y, { top: 100, height: 20 })).toBe(position);
  });
});

describe("pannedOffsets", () => {
  test.each([
    ["the full width right stops at 100", { x: 0, y: 0 }, { dx: 400, dy: 0 }, { x: 100, y: 0 }],
    ["a quarter down from 10", { x: 0, y: 10 }, { dx: 0, dy: 50 }, { x: 0, y: 35 }],
    ["past the left stops at -100", { x: -50, y: 0 }, { dx: -300, dy: 0 }, { x: -100, y: 0 }],
    ["not rounded", { x: 0, y: 0 }, { dx: 1, dy: 0 }, { x: 0.5, y: 0 }],
  ])("%s", (_name, start, delta, offsets) => {
    expect(pannedOffsets(start, delta, { width: 200, height: 200 })).toEqual(offsets);
  });

  test("a frame without size counts as 1 px", () => {
    expect(pannedOffsets({ x: 0, y: 0 }, { dx: 0.5, dy: 0 }, { width: 0, height: 0 })).toEqual({ x: 50, y: 0 });
  });
});

describe("spacing drags", () => {
  // A margin grows away from the element, a padding towards its centre.
  test.each<[SpacingProperty, number, number, number]>([
    ["padding-top", 3, 10, 10],
    ["margin-top", 3, 10, -10],
    ["padding-bottom", 3, 10, -10],
    ["margin-bottom", 3, 10, 10],
    ["padding-left", 10, 3, 10],
    ["margin-left", 10, 3, -10],
    ["padding-right", 10, 3, -10],
    ["margin-right", 10, 3, 10],
  ])("%s by (%i, %i) changes by %i", (property, dx, dy, change) => {
    expect(spacingChange(property, dx, dy)).toBe(change);
  });

  test.each([
    ["padding 8 dragged 10 down", 8, 10, "18px"],
    ["never below 0", 5, -30, "0px"],
    ["rounded", 4, 2.6, "7px"],
  ])("%s", (_name, start, change, value) => {
    expect(draggedSpacing(start, change)).toBe(value);
  });

  test.each([
    ["12px", 12],
    ["-8px", -8],
    ["1.5rem", 1],
    ["auto", 0],
    ["", 0],
  ])("start value of %s is %i", (text, value) => {
    expect(leadingInteger(text)).toBe(value);
  });
});

describe("handlePlacement", () => {
  const box = { x: 100, y: 50, width: 200, height: 80 };
  test.each<[SpacingProperty, { top: number; left: number; width: number; height: number }]>([
    ["margin-top", { top: 42, left: 193, width: 14, height: 4 }],
    ["padding-top", { top: 56, left: 193, width: 14, height: 4 }],
    ["margin-bottom", { top: 134, left: 193, width: 14, height: 4 }],
    ["padding-bottom", { top: 120, left: 193, width: 14, height: 4 }],
    ["margin-left", { top: 83, left: 92, width: 4, height: 14 }],
    ["padding-left", { top: 83, left: 106, width: 4, height: 14 }],
    ["margin-right", { top: 83, left: 304, width: 4, height: 14 }],
    ["padding-right", { top: 83, left: 290, width: 4, height: 14 }],
  ])("%s", (property, placed) => {
    expect(handlePlacement(property, box)).toEqual(placed);
  });
});
