// @vitest-environment jsdom
import { expect, test } from "vitest";
import { carryEdits } from "./page-merge";

const block = (id: string, text: string) => `<p id="${id}" data-source-file="index.md">${text}</p>`;
const page = (body: string, head = "<style>.a{}</style>", bodyClass = "bg-white") =>
  `<!doctype html>\n<html><head><title>Home</title>${head}</head><body class="${bodyClass}">${body}</body></html>`;
const bodyOf = (html: string) => new DOMParser().parseFromString(html, "text/html").body.innerHTML;

const known = page(block("a", "One") + block("b", "Two") + "<p>Loose</p>");

test.each([
  ["a block edited here and another changed there keep both", block("a", "One!") + block("b", "Two") + "<p>Loose</p>", block("a", "One") + block("b", "Two, on disk") + "<p>Loose</p>", block("a", "One!") + block("b", "Two, on disk") + "<p>Loose</p>"],
  ["a block changed in both places takes the new page's text", block("a", "One!") + block("b", "Two") + "<p>Loose</p>", block("a", "One, on disk") + block("b", "Two") + "<p>Loose</p>", block("a", "One, on disk") + block("b", "Two") + "<p>Loose</p>"],
  ["a block removed here and left there is removed", block("b", "Two") + "<p>Loose</p>", block("a", "One") + block("b", "Two, on disk") + "<p>Loose</p>", block("b", "Two, on disk") + "<p>Loose</p>"],
  ["a block the new page no longer has stays gone, and one it added comes", block("a", "One!") + block("b", "Two") + "<p>Loose</p>", block("b", "Two") + block("c", "Three") + "<p>Loose</p>", block("b", "Two") + block("c", "Three") + "<p>Loose</p>"],
])("%s", (_name, edited, changed, expected) => {
  expect(bodyOf(carryEdits(known, page(edited), page(changed)))).toBe(expected);
});

test("the canvas's styles and body class replace the new page's, and the rest of its head stays", () => {
  const merged = carryEdits(known, page(block("a", "One"), "<style>#a{color:red;}</style>", "bg-black"), page(block("a", "One"), '<style>.b{}</style><link rel="icon" href="x.png">'));
  const doc = new DOMParser().parseFromString(merged, "text/html");
  expect(Array.from(doc.querySelectorAll("style"), (style) => style.textContent)).toEqual(["#a{color:red;}"]);
  expect(doc.body.className).toBe("bg-black");
  expect(doc.querySelector('link[rel="icon"]')).not.toBeNull();
  expect(merged.startsWith("<!doctype html>\n<html>")).toBe(true);
});
