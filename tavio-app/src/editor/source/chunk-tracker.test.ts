import { describe, expect, test, vi } from "vitest";
import { chunkAt, chunkText, diffTexts, shiftChunks, trackEdit, type Chunk } from "./chunk-tracker";

const chunk = (id: string, start: number, end: number): Chunk => ({ id, start, end });

// Runs one change of the editor's text through the diff and every rule.
function type(oldText: string, newText: string, chunks: Chunk[], activeId: string | null): Chunk[] {
  const activeEnd = chunks.find((c) => c.id === activeId)?.end ?? -1;
  return trackEdit(chunks, activeId, diffTexts(oldText, newText), activeEnd);
}

describe("diffTexts", () => {
  test.each([
    ["insert in the middle", "abcd", "abXcd", { position: 2, deleteCount: 0, insertCount: 1 }],
    ["delete everything", "abc", "", { position: 0, deleteCount: 3, insertCount: 0 }],
    ["replace a run", "hello world", "hello there", { position: 6, deleteCount: 5, insertCount: 5 }],
    ["equal character goes after the run", "aab", "aaab", { position: 2, deleteCount: 0, insertCount: 1 }],
    ["no change", "same", "same", { position: 4, deleteCount: 0, insertCount: 0 }],
  ])("%s", (_name, oldText, newText, edit) => {
    expect(diffTexts(oldText, newText)).toEqual(edit);
  });
});

describe("chunk tracking while typing", () => {
  test("typing at the end of the active chunk grows it and shifts the next", () => {
    const chunks = type("01234--789", "01234X--789", [chunk("A", 0, 5), chunk("B", 7, 10)], "A");
    expect(chunks).toEqual([chunk("A", 0, 6), chunk("B", 8, 11)]);
  });

  test("typing between adjacent chunks grows the active one and pushes the other", () => {
    const chunks = type("01234abcd", "01234Xabcd", [chunk("A", 0, 5), chunk("B", 5, 9)], "A");
    expect(chunks).toEqual([chunk("A", 0, 6), chunk("B", 6, 10)]);
  });

  test("a character equal to the next chunk's first one counts as part of that chunk", () => {
    const chunks = type("aaaaabcd", "aaaaabbcd", [chunk("A", 0, 5), chunk("B", 5, 8)], "A");
    expect(chunks).toEqual([chunk("A", 0, 5), chunk("B", 5, 9)]);
  });

  test("typing before the first chunk makes it start at the typed character", () => {
    const chunks = type("xx--chunk", "Yxx--chunk", [chunk("A", 4, 9)], null);
    expect(chunks).toEqual([chunk("A", 0, 10)]);
  });

  test("typing at the end of the active last chunk grows it by what was typed", () => {
    const chunks = type("ab--cd\n", "ab--cdX\n", [chunk("A", 0, 2), chunk("B", 4, 6)], "B");
    expect(chunks).toEqual([chunk("A", 0, 2), chunk("B", 4, 7)]);
  });

  test("typing after the last chunk extends it", () => {
    const chunks = type("abc  ", "abc  Z", [chunk("A", 0, 3)], null);
    expect(chunks).toEqual([chunk("A", 0, 4)]);
  });

  test("deleting all text collapses every chunk", () => {
    const chunks = type("one two", "", [chunk("A", 0, 3), chunk("B", 4, 7)], "A");
    expect(chunks.every((c) => c.end <= c.start)).toBe(true);
    expect(chunks.map((c) => chunkText("", c))).toEqual(["", ""]);
  });

  test("a deletion covering a chunk's end cuts it at the edit", () => {
    const chunks = shiftChunks([chunk("A", 2, 6)], { position: 4, deleteCount: 4, insertCount: 1 });
    expect(chunks).toEqual([chunk("A", 2, 5)]);
  });

  test("an edit covering a chunk's beginning moves its start after the inserted text", () => {
    const chunks = shiftChunks([chunk("A", 3, 8)], { position: 1, deleteCount: 4, insertCount: 2 });
    expect(chunks).toEqual([chunk("A", 3, 6)]);
  });

  test("a start that is not a number falls through with a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shiftChunks([chunk("A", Number.NaN, 9)], { position: 2, deleteCount: 0, insertCount: 1 });
    expect(warn).toHaveBeenCalledWith("[ChunkTracker] Unhandled case:", expect.anything(), expect.anything());
    warn.mockRestore();
  });
});

describe("chunk lookup and text", () => {
  const chunks = [chunk("A", 0, 5), chunk("B", 5, 9), chunk("C", 12, 12)];
  test.each([
    [0, "A"],
    [5, "A"],
    [6, "B"],
    [10, undefined],
    [12, "C"],
  ])("position %i finds %s", (position, id) => {
    expect(chunkAt(chunks, position)?.id).toBe(id);
  });

  test("chunk text is cut at the end of the text and empty when collapsed", () => {
    expect(chunkText("abcdef", chunk("A", 4, 10))).toBe("ef");
    expect(chunkText("abcdef", chunk("A", 3, 3))).toBe("");
  });
});
