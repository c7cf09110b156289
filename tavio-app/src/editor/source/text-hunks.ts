import { diffTexts, type TextEdit } from "./chunk-tracker";

// The stretches in which two versions of a file differ, each as an edit of
// the old text, in order and apart. Lines are matched as a diff tool does;
// within a changed run of lines, only the characters that differ count.

// Beyond this many line pairs the changed middle is taken as one stretch,
// which bounds the table the matching needs.
const MATCHED_PAIRS_LIMIT = 4_000_000;

const linesOf = (text: string) => (text === "" ? [] : text.split(/(?<=\n)/));

// The runs of lines of `a` and `b` that are not in their longest common sequence.
function unmatchedRuns(a: readonly string[], b: readonly string[]): [number, number, number, number][] {
  const width = b.length + 1;
  // common[i * width + j]: the longest common sequence of a[i..] and b[j..].
  const common = new Uint32Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) {
      common[i * width + j] =
        a[i] === b[j] ? common[(i + 1) * width + j + 1] + 1 : Math.max(common[(i + 1) * width + j], common[i * width + j + 1]);
    }
  }
  const runs: [number, number, number, number][] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (i < a.length && j < b.length && a[i] === b[j]) {
      i++;
      j++;
      continue;
    }
    const [fromA, fromB] = [i, j];
    while ((i < a.length || j < b.length) && !(i < a.length && j < b.length && a[i] === b[j])) {
      if (j >= b.length || (i < a.length && common[(i + 1) * width + j] >= common[i * width + j + 1])) i++;
      else j++;
    }
    runs.push([fromA, i, fromB, j]);
  }
  return runs;
}

export function textHunks(oldText: string, newText: string): TextEdit[] {
  const a = linesOf(oldText);
  const b = linesOf(newText);
  let prefix = 0;
  while (prefix < a.length && prefix < b.length && a[prefix] === b[prefix]) prefix++;
  let suffix = 0;
  while (suffix < a.length - prefix && suffix < b.length - prefix && a[a.length - 1 - suffix] === b[b.length - 1 - suffix]) suffix++;
  const middleA = a.slice(prefix, a.length - suffix);
  const middleB = b.slice(prefix, b.length - suffix);
  const runs: [number, number, number, number][] =
    middleA.length * middleB.length > MATCHED_PAIRS_LIMIT
      ? [[0, middleA.length, 0, middleB.length]]
      : unmatchedRuns(middleA, middleB);

  // Character offsets of each line start, in both texts.
  const offsets = (lines: readonly string[]) => {
    const starts = [0];
    for (const line of lines) starts.push(starts[starts.length - 1] + line.length);
    return starts;
  };
  const startsA = offsets(a);
  const startsB = offsets(b);
  const hunks: TextEdit[] = [];
  for (const [fromA, toA, fromB, toB] of runs) {
    const at = startsA[prefix + fromA];
    const oldPart = oldText.slice(at, startsA[prefix + toA]);
    const newPart = newText.slice(startsB[prefix + fromB], startsB[prefix + toB]);
    const edit = diffTexts(oldPart, newPart);
    if (edit.deleteCount > 0 || edit.insertCount > 0) hunks.push({ ...edit, position: at + edit.position });
  }
  return hunks;
}
