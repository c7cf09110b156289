import { expect, test } from "vitest";
import { INITIAL_SNAPSHOT, keepUnchanged, type SelectionSnapshot } from "./selection-snapshot";

// A snapshot read anew, with records equal to the initial ones but not the same objects.
const reread = (change: Partial<SelectionSnapshot> = {}): SelectionSnapshot => ({
  ...structuredClone({ ...INITIAL_SNAPSHOT, selected: null }),
  ...change,
});

test("a snapshot read again with the same values is the previous one", () => {
  expect(keepUnchanged(INITIAL_SNAPSHOT, reread())).toBe(INITIAL_SNAPSHOT);
});

test("a changed value gives a new snapshot that keeps every record that did not change", () => {
  const next = reread({ computedStyle: { ...INITIAL_SNAPSHOT.computedStyle, fontWeight: "700" } });
  const kept = keepUnchanged(INITIAL_SNAPSHOT, next);
  expect(kept).not.toBe(INITIAL_SNAPSHOT);
  expect(kept.computedStyle.fontWeight).toBe("700");
  expect(kept.gridSettings).toBe(INITIAL_SNAPSHOT.gridSettings);
  expect(kept.imageSettings).toBe(INITIAL_SNAPSHOT.imageSettings);
  expect(kept.linkSettings).toBe(INITIAL_SNAPSHOT.linkSettings);
});

test.each([
  ["a grid column count", (s: SelectionSnapshot) => (s.gridSettings.cols.md = 3)],
  ["a grid gap", (s: SelectionSnapshot) => (s.gridSettings.gap.lg = "gap-8")],
  ["the kind", (s: SelectionSnapshot) => (s.componentType = "text")],
  ["a link", (s: SelectionSnapshot) => (s.linkSettings = { href: "/about", isLink: true })],
])("a change of %s is a new snapshot", (_, change) => {
  const next = reread();
  change(next);
  expect(keepUnchanged(INITIAL_SNAPSHOT, next)).not.toBe(INITIAL_SNAPSHOT);
});
