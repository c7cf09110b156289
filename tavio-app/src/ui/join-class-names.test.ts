import { expect, test } from "vitest";
import { joinClassNames, type ClassValue } from "./join-class-names";

test.each<[string, ClassValue[], string]>([
  ["later padding wins", ["h-10 px-5", "px-8"], "h-10 px-8"],
  ["false, empty and absent are skipped", ["a", false, "", "b", null, undefined], "a b"],
  ["a caller's width replaces a size's", ["h-10 w-10", "w-full"], "h-10 w-full"],
  ["a fixed radius replaces rounded-full", ["h-10 rounded-full text-sm", "rounded-[10px]"], "h-10 text-sm rounded-[10px]"],
  ["background colours over tokens conflict", ["bg-surface-panel text-text-primary", "bg-destructive"], "text-text-primary bg-destructive"],
  ["arbitrary shadows conflict", ["shadow-[0_1px_2px_red]", "shadow-[inset_0_2px_4px_blue]"], "shadow-[inset_0_2px_4px_blue]"],
  ["hover variants conflict only with hover variants", ["bg-red-500 hover:bg-red-600", "hover:bg-blue-600"], "bg-red-500 hover:bg-blue-600"],
  ["objects take keys whose value is true", [{ active: true, idle: false }, "x"], "active x"],
  ["nested lists and numbers", [["a", ["b", 0, 1]]], "a b 1"],
  ["padding sides refine a shorthand", ["p-6", "pt-2"], "p-6 pt-2"],
  ["a shorthand after sides replaces them", ["pt-2 px-4", "p-6"], "p-6"],
  ["own classes are kept untouched", ["titlebar-no-drag slab-sm", "inset"], "titlebar-no-drag slab-sm inset"],
])("%s", (_, values, joined) => {
  expect(joinClassNames(...values)).toBe(joined);
});
