import { expect, test } from "vitest";
import { chunkText, shiftChunks, type Chunk } from "./chunk-tracker";
import { followFile, type ChunkedText } from "./follow-file";

const KNOWN: ChunkedText = {
  text: "# Welcome home\n\nFirst paragraph.\n\nSecond paragraph.\n",
  chunks: [
    { id: "c0", start: 0, end: 14 },
    { id: "c1", start: 16, end: 32 },
    { id: "c2", start: 34, end: 51 },
  ],
};

// The known text with one block's text replaced, as typing in the panel leaves it.
function typed(id: string, text: string, from: ChunkedText = KNOWN): ChunkedText {
  const chunk = from.chunks.find((c) => c.id === id)!;
  return {
    text: from.text.slice(0, chunk.start) + text + from.text.slice(chunk.end),
    chunks: shiftChunks(from.chunks, { position: chunk.start, deleteCount: chunk.end - chunk.start, insertCount: text.length }),
  };
}

const blocks = ({ text, chunks }: { text: string; chunks: Chunk[] }) => chunks.map((chunk) => chunkText(text, chunk));

test.each([
  [
    "no typing takes the new file as it is",
    KNOWN,
    "# Welcome home\n\nFirst paragraph.\n\nSecond paragraph, edited on disk.\n",
    "# Welcome home\n\nFirst paragraph.\n\nSecond paragraph, edited on disk.\n",
    ["# Welcome home", "First paragraph.", "Second paragraph, edited on disk."],
  ],
  [
    "typing in a block the disk left is kept",
    typed("c1", "First paragraph.!"),
    "# Welcome back\n\nFirst paragraph.\n\nSecond paragraph.\n",
    "# Welcome back\n\nFirst paragraph.!\n\nSecond paragraph.\n",
    ["# Welcome back", "First paragraph.!", "Second paragraph."],
  ],
  [
    "the disk's text wins in a block both changed",
    typed("c1", "First paragraph.!"),
    "# Welcome home\n\nFirst paragraph, on disk.\n\nSecond paragraph.\n",
    "# Welcome home\n\nFirst paragraph, on disk.\n\nSecond paragraph.\n",
    ["# Welcome home", "First paragraph, on disk.", "Second paragraph."],
  ],
  [
    "typing between two blocks changed in one save is kept",
    typed("c1", "First paragraph.!"),
    "# Welcome back\n\nFirst paragraph.\n\nSecond paragraph, edited on disk.\n",
    "# Welcome back\n\nFirst paragraph.!\n\nSecond paragraph, edited on disk.\n",
    ["# Welcome back", "First paragraph.!", "Second paragraph, edited on disk."],
  ],
  [
    "text the disk added at the end of a typed-in block wins",
    typed("c1", "First paragraph.!"),
    "# Welcome home\n\nFirst paragraph. More.\n\nSecond paragraph.\n",
    "# Welcome home\n\nFirst paragraph. More.\n\nSecond paragraph.\n",
    ["# Welcome home", "First paragraph. More.", "Second paragraph."],
  ],
  [
    "a paragraph the disk put in after a typed-in block leaves the typing",
    typed("c1", "First paragraph.!"),
    "# Welcome home\n\nFirst paragraph.\n\nNew on disk.\n\nSecond paragraph.\n",
    "# Welcome home\n\nFirst paragraph.!\n\nNew on disk.\n\nSecond paragraph.\n",
    ["# Welcome home", "First paragraph.!", "Second paragraph."],
  ],
  [
    "a block deleted in the panel stays deleted",
    typed("c1", ""),
    "# Welcome home\n\nFirst paragraph.\n\nSecond paragraph, edited on disk.\n",
    "# Welcome home\n\n\n\nSecond paragraph, edited on disk.\n",
    ["# Welcome home", "", "Second paragraph, edited on disk."],
  ],
  [
    "a paragraph typed between blocks is kept",
    { text: "# Welcome home\n\nFirst paragraph.\n\nTyped.\n\nSecond paragraph.\n", chunks: shiftChunks(KNOWN.chunks, { position: 32, deleteCount: 0, insertCount: 8 }) },
    "# Welcome back\n\nFirst paragraph.\n\nSecond paragraph.\n",
    "# Welcome back\n\nFirst paragraph.\n\nTyped.\n\nSecond paragraph.\n",
    ["# Welcome back", "First paragraph.", "Second paragraph."],
  ],
])("%s", (_name, mine, changed, expected, expectedBlocks) => {
  const { file, merged } = followFile(KNOWN, mine, changed);
  expect(merged.text).toBe(expected);
  expect(blocks(merged)).toEqual(expectedBlocks);
  expect(file.text).toBe(changed);
});

test("the file's chunks follow the disk's changes around them", () => {
  const changed = "Intro.\n\n# Welcome home\n\nFirst paragraph, edited.\n\nSecond paragraph.\n\nLast.\n";
  expect(blocks(followFile(KNOWN, KNOWN, changed).file)).toEqual(["# Welcome home", "First paragraph, edited.", "Second paragraph."]);
});
