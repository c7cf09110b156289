// @vitest-environment jsdom
import grapesjs, { type Editor } from "grapesjs";
import { afterAll, describe, expect, test } from "vitest";
import { parseForCanvas, readByLibrary } from "./inert-markup";

// The attributes the editor library's HTML parser takes as component
// properties (or drops) instead of keeping them as the element's attributes:
// the page must never direct the library through them.
const LIBRARY_ATTRIBUTES: [string, string][] = [
  ["data-gjs-type", "script"],
  ["data-gjs-attributes", '{"onmouseover":"parent.ran = 1"}'],
  ["data-gjs-components", '[{"tagName":"script","content":"parent.ran = 2"}]'],
  ["data-gjs-content", "<img src=x onerror=parent.ran=3>"],
  ["data-gjs-name", "<style>*{display:none}</style>"],
  ["data-gjs-icon", "<img src=https://elsewhere.example/i.png>"],
  ["data-gjs-script", "parent.ran = 4"],
  ["data-gjs-tag-name", "script"],
  ["contenteditable", "true"],
];

const editors: Editor[] = [];
const parserWith = (parserHtml?: (html: string) => HTMLElement) => {
  const editor = grapesjs.init({ headless: true, storageManager: false, parser: parserHtml ? { parserHtml } : {} });
  editors.push(editor);
  return (html: string) => {
    const { html: parsed } = editor.Parser.parseHtml(html);
    return (Array.isArray(parsed) ? parsed : [parsed]) as Record<string, unknown>[];
  };
};
const libraryParse = parserWith();
const canvasParse = parserWith(parseForCanvas);
afterAll(() => editors.forEach((editor) => editor.destroy()));

const escapeAttribute = (value: string) => value.replace(/&/g, "&amp;").replace(/'/g, "&#39;");
const elementWith = (name: string, value: string) => `<div ${name}='${escapeAttribute(value)}'>x</div>`;

describe.each(LIBRARY_ATTRIBUTES)("%s", (name, value) => {
  test("is taken by the library's own parser as no attribute of the element", () => {
    const [definition] = libraryParse(elementWith(name, value));
    expect((definition.attributes as Record<string, unknown> | undefined)?.[name]).toBeUndefined();
    expect(readByLibrary(name)).toBe(true);
  });

  test("is carried by the canvas's parser as a plain attribute, and directs nothing", () => {
    const [withIt] = canvasParse(elementWith(name, value));
    const [without] = canvasParse(elementWith("title", "t"));
    const { attributes, ...properties } = withIt;
    const { attributes: _, ...plain } = without;
    expect(properties).toEqual(plain);
    expect(attributes).toEqual({ [`data-tavio-inert-${name}`]: value });
  });
});
