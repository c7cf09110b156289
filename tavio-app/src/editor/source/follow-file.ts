import { carriedBlocks } from "./carried-blocks";
import { isCollapsed, shiftChunks, type Chunk, type TextEdit } from "./chunk-tracker";
import { textHunks } from "./text-hunks";

// The source file shown was changed on disk while the panel may hold
// unsaved typing in it: the panel takes the file's new text, with the
// user's typing kept block by block where the disk did not change that block.

export interface ChunkedText {
  text: string;
  chunks: Chunk[];
}

// Where a position of the old text stands in the new one, for the start or
// the end of a chunk: a change that covers or touches the chunk from inside
// belongs to it, and new lines put in right before or after it do not.
export function positionAfter(position: number, hunks: readonly TextEdit[], newText: string, edge: "start" | "end"): number {
  let shift = 0;
  for (const { position: at, deleteCount, insertCount } of hunks) {
    const hunkEnd = at + deleteCount;
    const newAt = at + shift;
    const inserted = newText.slice(newAt, newAt + insertCount);
    if (edge === "start") {
      const before = hunkEnd < position || (hunkEnd === position && (deleteCount > 0 || inserted.endsWith("\n")));
      if (!before) return at > position ? position + shift : newAt;
    } else {
      if (at > position || (at === position && (deleteCount > 0 || inserted.startsWith("\n")))) return position + shift;
      if (hunkEnd >= position) return newAt + insertCount;
    }
    shift += insertCount - deleteCount;
  }
  return position + shift;
}

interface Stretch {
  start: number;
  end: number;
}

// The stretches of a text: each chunk, the text before it, and the text
// after the last one, so that typing between blocks is kept as well.
function stretchesOf({ text, chunks }: ChunkedText): Map<string, Stretch> {
  const stretches = new Map<string, Stretch>();
  let at = 0;
  for (const chunk of chunks) {
    stretches.set(`before ${chunk.id}`, { start: at, end: Math.max(at, chunk.start) });
    if (!isCollapsed(chunk)) stretches.set(chunk.id, { start: chunk.start, end: chunk.end });
    at = Math.max(at, chunk.end);
  }
  stretches.set("after", { start: at, end: Math.max(at, text.length) });
  return stretches;
}

const textsOf = (text: string, stretches: Map<string, Stretch>) =>
  new Map(Array.from(stretches, ([id, { start, end }]) => [id, text.slice(start, end)]));

// `known` is the file as the panel read it, `mine` the panel's text made
// from it, and `changed` the file as it is now. Answers the file's new
// chunks (`file`) and the panel's new text (`merged`).
export function followFile(known: ChunkedText, mine: ChunkedText, changed: string): { file: ChunkedText; merged: ChunkedText } {
  const hunks = textHunks(known.text, changed);
  const file = {
    text: changed,
    chunks: known.chunks.map((chunk) => {
      const start = positionAfter(chunk.start, hunks, changed, "start");
      return { ...chunk, start, end: Math.max(start, positionAfter(chunk.end, hunks, changed, "end")) };
    }),
  };
  const fileStretches = stretchesOf(file);
  const mineTexts = textsOf(mine.text, stretchesOf(mine));
  const carried = carriedBlocks(textsOf(known.text, stretchesOf(known)), mineTexts, textsOf(changed, fileStretches));
  const replacements = [
    ...carried.edited.map((id) => ({ ...fileStretches.get(id)!, text: mineTexts.get(id)! })),
    ...carried.removed.map((id) => ({ ...fileStretches.get(id)!, text: "" })),
  ].sort((a, b) => b.start - a.start || b.end - a.end);
  let text = changed;
  let chunks = file.chunks;
  // From the last to the first, so that each stretch is still where it was.
  for (const { start, end, text: replacement } of replacements) {
    text = text.slice(0, start) + replacement + text.slice(end);
    chunks = shiftChunks(chunks, { position: start, deleteCount: end - start, insertCount: replacement.length });
  }
  return { file, merged: { text, chunks } };
}
