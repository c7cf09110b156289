import { expect, test } from "vitest";
import { textHunks } from "./text-hunks";

const many = (count: number, line: (index: number) => string) => Array.from({ length: count }, (_, i) => line(i)).join("");

test.each([
  ["equal texts", "a\nb\n", "a\nb\n", []],
  ["a word changed in a line", "one\ntwo\nthree\n", "one\ntwo!\nthree\n", [{ position: 7, deleteCount: 0, insertCount: 1 }]],
  [
    "two lines changed apart",
    "one\ntwo\nthree\n",
    "One\ntwo\nthree!\n",
    [
      { position: 0, deleteCount: 1, insertCount: 1 },
      { position: 13, deleteCount: 0, insertCount: 1 },
    ],
  ],
  ["a line put in", "one\nthree\n", "one\ntwo\nthree\n", [{ position: 4, deleteCount: 0, insertCount: 4 }]],
  [
    "a rewrite too large to match line by line is one stretch",
    "head\n" + many(2100, (i) => `old ${i}\n`) + "tail\n",
    "head\n" + many(2100, (i) => `new ${i}\n`) + "tail\n",
    // From the first line's first letter to the last line's number, which both share.
    [{ position: 5, deleteCount: many(2100, (i) => `old ${i}\n`).length - " 2099\n".length, insertCount: many(2100, (i) => `new ${i}\n`).length - " 2099\n".length }],
  ],
])("%s", (_name, oldText, newText, hunks) => {
  expect(textHunks(oldText, newText)).toEqual(hunks);
});
