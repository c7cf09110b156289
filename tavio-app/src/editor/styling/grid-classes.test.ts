import { describe, expect, test } from "vitest";
import { gapStep, gridSettingsFromClasses, isGridClass, setGridGap, stepGridColumns } from "./grid-classes";

describe("stepGridColumns", () => {
  test.each([
    ["raise md next to a base count", ["grid", "grid-cols-1"], "md", 1, ["grid", "grid-cols-1", "md:grid-cols-2"], 2],
    ["raise at 12 keeps 12", ["grid-cols-12"], "base", 1, ["grid-cols-12"], 12],
    ["lower at 1 keeps 1", ["grid", "grid-cols-1"], "base", -1, ["grid", "grid-cols-1"], 1],
    ["two classes of one breakpoint become one", ["md:grid-cols-2", "md:grid-cols-4"], "md", 1, ["md:grid-cols-3"], 3],
    ["lower base", ["grid", "grid-cols-3", "lg:grid-cols-4"], "base", -1, ["grid", "lg:grid-cols-4", "grid-cols-2"], 2],
    ["unknown breakpoint uses no prefix", ["grid"], "3xl", 1, ["grid", "grid-cols-2"], 2],
  ])("%s", (_name, classes, breakpoint, step, expected, count) => {
    expect(stepGridColumns(classes, breakpoint, step)).toEqual({ classes: expected, count });
  });
});

describe("setGridGap", () => {
  test.each([
    ["base next to a prefixed gap", ["gap-4", "lg:gap-8"], "base", "gap-6", ["lg:gap-8", "gap-6"]],
    ["prefixed", ["gap-4", "lg:gap-8"], "lg", "gap-2", ["gap-4", "lg:gap-2"]],
    ["other gap forms stay", ["gap-x-2", "gap-y-3", "gap-1.5", "gap-4"], "base", "gap-0", ["gap-x-2", "gap-y-3", "gap-1.5", "gap-0"]],
  ])("%s", (_name, classes, breakpoint, gap, expected) => {
    expect(setGridGap(classes, breakpoint, gap)).toEqual(expected);
  });
});

describe("grid settings from classes", () => {
  test("counts and gaps per breakpoint, defaults elsewhere", () => {
    const settings = gridSettingsFromClasses(["grid", "grid-cols-2", "md:grid-cols-3", "lg:gap-8", "gap-x-2"]);
    expect(settings.isGrid).toBe(true);
    expect(settings.cols).toEqual({ base: 2, sm: 1, md: 3, lg: 1, xl: 1, "2xl": 1 });
    expect(settings.gap).toEqual({ base: "gap-4", sm: "gap-4", md: "gap-4", lg: "gap-8", xl: "gap-4", "2xl": "gap-4" });
  });

  test("no container gives the defaults", () => {
    expect(gridSettingsFromClasses(null).isGrid).toBe(false);
  });

  test.each([
    ["grid", true],
    ["grid-cols-4", true],
    ["md:grid-cols-4", false],
    ["grid-flow-row", false],
  ])("%s marks a grid: %s", (cls, is) => {
    expect(isGridClass(cls)).toBe(is);
  });
});

describe("gapStep", () => {
  test.each([
    ["gap-4", 4],
    ["gap-12", 12],
    ["gap-0", 0],
    ["gap-x-2", 0],
    [undefined, 0],
  ])("%s shows %i", (gapClass, step) => {
    expect(gapStep(gapClass)).toBe(step);
  });
});
