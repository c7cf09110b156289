// @vitest-environment jsdom
import { expect, test } from "vitest";
import { parseForCanvas } from "./inert-markup";
import { withoutLibraryMarks } from "./text-taken-in";

test.each([
  [
    "the library's marks on drawn inline elements go",
    'Hi <b id="i3k" data-gjs-type="text" data-gjs-highlightable="true">bold</b> <a data-gjs-type="link" contenteditable="false" href="/x">x</a>',
    'Hi <b id="i3k">bold</b> <a href="/x">x</a>',
  ],
  ["text without marks is as it was", "Hi &amp; <em>there</em>", "Hi &amp; <em>there</em>"],
])("%s", (_name, drawn, taken) => {
  expect(withoutLibraryMarks(drawn)).toBe(taken);
});

test("a page's own names of that kind, renamed when it was loaded, stay as they were held", () => {
  const loaded = parseForCanvas('<p><b data-gjs-type="image" contenteditable="true">x</b></p>');
  const drawn = loaded.querySelector("p")!.innerHTML.replace("<b ", '<b data-gjs-type="text" ');
  expect(withoutLibraryMarks(drawn)).toBe('<b data-tavio-inert-data-gjs-type="image" data-tavio-inert-contenteditable="true">x</b>');
});
