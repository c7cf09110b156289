// @vitest-environment jsdom
import { expect, test } from "vitest";
import { HeldParts, parseLoadedPage } from "./inert-markup";
import { isPlainMarkup, RunMarks } from "./run-marks";
import { serializePage } from "./serialize-page";

const baseline = `<!doctype html><html><head><script src="/c/tailwindcss.js"></script></head>
<body class="bg-white"><p>old</p></body></html>`;
const exportOf = (html: string, runMarks?: RunMarks, held?: HeldParts) => ({ html, css: "", bodyClass: "", fontLinks: [], held, runMarks });

test.each([
  ["elements, attributes, entities and white space", `<section id="s" class="a b">\n<h2>T &amp; U</h2><p data-n="1">x&nbsp;"y"</p></section>`, true],
  ["text that names a handler or an address without being one", `<p>one="two" upon onward; a scripted page</p>`, true],
  ["a renamed part", `<p data-tavio-inert-onclick="go()">x</p>`, false],
  ["an image address the canvas gave", `<img src="a" data-tavio-inert-address="a b">`, false],
  ["a handler", `<p onclick="go()">x</p>`, false],
  ["a script address, written with white space inside", `<a href="java\tscript:go()">x</a>`, false],
  ["a comment", `<p>x</p><!-- c -->`, false],
  ["foreign content", `<svg><style>&lt;img&gt;</style></svg>`, false],
  ["raw text", `<textarea>&lt;/textarea&gt;</textarea>`, false],
  ["a template", `<template><p>x</p></template>`, false],
  ["a frame document", `<iframe srcdoc="x"></iframe>`, false],
  ["a refresh", `<meta http-equiv="refresh" content="0">`, false],
])("%s: plain %s", (_, markup, plain) => {
  expect(isPlainMarkup(markup)).toBe(plain);
});

// A save with parts left out under their marks writes the page a save of the whole markup writes.
test.each([
  ["beside an edit", (mark: (text: string) => string) => `<p id="e">edited</p>${mark(`<section class="x"><p>asleep</p></section>`)}`],
  ["beside an edit that a save renames", (mark: (text: string) => string) => `<p onclick="go()">edited</p>${mark(`<p>asleep</p>`)}\n${mark(`<div>two</div>`)}`],
  ["inside an element the canvas woke", (mark: (text: string) => string) => `<main class="m"><h1>t</h1>${mark(`<p>a</p><p>b</p>`)}</main>`],
  // Beside a handler, so that the save writes the page as it parsed it.
  ["in the text of raw text", (mark: (text: string) => string) => `<textarea>${mark(`<p>a</p>`)}</textarea><p onclick="go()">b</p>`],
  ["in foreign content", (mark: (text: string) => string) => `<svg><g>${mark(`<p>a</p>`)}</g></svg><p onclick="go()">b</p>`],
  ["in a template", (mark: (text: string) => string) => `<template>${mark(`<p>a</p>`)}</template><p onclick="go()">b</p>`],
  ["in a comment", (mark: (text: string) => string) => `<!-- ${mark(`<p>a</p>`)} --><p onclick="go()">b</p>`],
])("a part %s is saved as the whole markup saves it", (_, body) => {
  const marks = new RunMarks();
  const marked = body((text) => marks.mark(text));
  const whole = body((text) => text);
  expect(serializePage(baseline, exportOf(marked, marks))).toBe(serializePage(baseline, exportOf(whole)));
});

test("a part's renamed names are given back beside parts left out under marks", () => {
  const held = new HeldParts();
  const loaded = parseLoadedPage('<p onclick="go()">x</p>', held).innerHTML;
  const marks = new RunMarks();
  const page = serializePage(baseline, exportOf(`${loaded}${marks.mark("<p>asleep</p>")}`, marks, held));
  expect(page).toContain('<body class="bg-white"><p onclick="go()">x</p><p>asleep</p></body>');
});

test("markup that carries a mark of another save is not filled", () => {
  const other = new RunMarks();
  const forged = other.mark("<p>forged</p>");
  const marks = new RunMarks();
  const page = serializePage(baseline, exportOf(`<p>${forged.replace(/[<>]/g, "")}</p>${forged}${marks.mark("<p>a</p>")}`, marks))!;
  expect(page).not.toContain("forged</p>");
  expect(page).toContain("<p>a</p></body>");
});
