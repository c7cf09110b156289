// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { HeldParts, inertDocument, neutralise, parseForCanvas, parseLoadedPage, restore } from "./inert-markup";

// Page bodies that would run script or navigate once shown; the third
// field marks one whose markup, written out and read in again, holds what
// the page as loaded did not.
const HOSTILE: [string, string, boolean?][] = [
  ["a script inside a template", `<template><script>parent.__TAVIO_IPC__.invoke('get_access_token')</script></template>`],
  ["a handler", `<img src="x.png" onerror="parent.ran = 1"><p onclick="parent.ran = 2">p</p>`],
  ["handlers inside a template", `<template><img src=x onerror="parent.ran = 1"></template>`],
  ["a script address, disguised", `<a href=" JaVa&#x09;ScRiPt:parent.ran = 1">a</a><form action="javascript:1"><button formaction="vbscript:x">b</button></form>`],
  ["a frame document", `<iframe srcdoc="<script>parent.ran = 1</script>"></iframe><iframe src="javascript:parent.ran = 1"></iframe>`],
  ["SVG", `<svg onload="parent.ran = 1"><script>parent.ran = 2</script><a xlink:href="javascript:parent.ran = 3"><text>t</text></a><animate attributeName="href" values="javascript:parent.ran = 4"/><set attributeName="xlink:href" to="#"/></svg>`],
  ["math and style mutation", `<math><mtext><table><mglyph><style><img src=x onerror=parent.ran=1></style></mglyph></table></mtext></math>`, true],
  ["a refresh", `<meta http-equiv="refresh" content="0; url=https://elsewhere.example/">`],
  ["a base address", `<base href="https://elsewhere.example/" target="_top"><a href="page">a</a>`],
  ["a frame document in a data: address", `<iframe src=" data:text/html,<script>parent.ran = 1</script>"></iframe><object data="DATA:text/html,x"></object>`],
  [
    "the editor library's own directions",
    `<div data-gjs-attributes='{"onmouseover":"parent.ran = 1"}' data-gjs-components='[{"tagName":"script","content":"parent.ran = 2"}]'>d</div>` +
      `<p data-gjs-type="text" data-gjs-content="<img src=x onerror=parent.ran=3>" contenteditable="true">p</p>` +
      `<span data-gjs-name="<style>*{display:none}</style>" data-gjs-icon="<img src=https://elsewhere.example/i.png>">s</span>`,
  ],
];

// Everything that a browser would act on, wherever it sits.
function liveParts(root: ParentNode): string[] {
  const found: string[] = [];
  const visit = (node: ParentNode) => {
    for (const element of Array.from(node.querySelectorAll("*"))) {
      if (element.localName === "script") found.push("script");
      for (const { name, value } of Array.from(element.attributes)) {
        const lower = name.toLowerCase();
        if (lower.startsWith("data-tavio-inert-")) continue;
        if (lower.startsWith("on") || lower === "srcdoc") found.push(name);
        // What the editor library reads as its own directions.
        if (lower.startsWith("data-gjs-") || lower === "contenteditable") found.push(name);
        if (["iframe", "object"].includes(element.localName) && /^\s*data:/i.test(value)) found.push(`${name}=${value}`);
        if (element.localName === "meta" && lower === "http-equiv") found.push(name);
        if (element.localName === "base") found.push(name);
        if (/^\s*(javascript|vbscript):/i.test(value.replace(/[\t\n\r]/g, ""))) found.push(`${name}=${value}`);
        if (["to", "values"].includes(lower) && /href$/i.test(element.getAttribute("attributeName") ?? "")) found.push(`${name}=${value}`);
      }
      if (element instanceof HTMLTemplateElement) visit(element.content);
    }
  };
  visit(root);
  return found;
}

// The markup of a page body, head elements first, as the canvas reads it.
const markupOf = (html: string) => {
  const doc = inertDocument(html);
  return doc.head.innerHTML + doc.body.innerHTML;
};
// Markup as the save reads it again after the editor wrote it out as text.
const readAgain = (markup: string) => inertDocument(`<body>${markup}</body>`).body;

describe.each(HOSTILE)("%s", (_name, body, mutates) => {
  test("is held by the canvas with nothing a browser acts on, also once written out and read in again", () => {
    // Hostile as it comes, or once written out and read again.
    expect([...liveParts(inertDocument(body).documentElement), ...liveParts(readAgain(markupOf(body)))].length).toBeGreaterThan(0);
    const canvas = parseForCanvas(body);
    expect(liveParts(canvas)).toEqual([]);
    // Text that an element's content turns into markup when written out (a MathML style's) is read in as markup again.
    expect(liveParts(parseForCanvas(canvas.innerHTML))).toEqual([]);
  });

  test("is given back unchanged when the page is saved, but for what only a mutation made", () => {
    const held = new HeldParts();
    const saved = readAgain(parseLoadedPage(body, held).innerHTML);
    restore(saved, held);
    if (mutates) expect(liveParts(saved)).toEqual([]);
    else expect(saved.innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
  });

  test("is saved with nothing a browser acts on when it comes into the page later, by an edit or a message", () => {
    const held = new HeldParts();
    parseLoadedPage(body, held);
    const saved = readAgain(parseForCanvas(body).innerHTML);
    restore(saved, held);
    expect(liveParts(saved).filter((part) => !/^(data-gjs-|contenteditable)/i.test(part))).toEqual([]);
  });
});

test("a name that already looks renamed comes back as it was", () => {
  const body = `<p data-tavio-inert-onclick="x" data-tavio-inert-script="y" data-tavio-inert-key="k">p</p><tavio-inert-script>t</tavio-inert-script>`;
  const doc = inertDocument(body);
  const original = doc.body.innerHTML;
  const held = new HeldParts();
  neutralise(doc.body, held);
  expect(doc.body.querySelector("p")?.getAttribute("onclick")).toBeNull();
  restore(doc.body, held);
  expect(doc.body.innerHTML).toBe(original);
});

// The canvas's markup of a page as loaded, and that markup saved after `edit`.
function savedAfter(page: string, edit: (canvas: HTMLElement) => void): string {
  const held = new HeldParts();
  const canvas = parseLoadedPage(page, held);
  edit(canvas);
  const saved = readAgain(canvas.innerHTML);
  restore(saved, held);
  return saved.innerHTML;
}

describe("a save gives a renamed part back only where the page as loaded held it", () => {
  const page = `<p id="a" onclick="go()">a</p><tavio-inert-x></tavio-inert-x><script>run()</script>`;
  test.each<[string, (canvas: HTMLElement) => void, string]>([
    ["as loaded", () => {}, page],
    [
      "not to a copy of its element",
      (canvas) => canvas.append(canvas.querySelector("#a")!.cloneNode(true), canvas.querySelector("tavio-inert-script")!.cloneNode(true)),
      page + `<p id="a" data-tavio-inert-onclick="go()">a</p><tavio-inert-script>run()</tavio-inert-script>`,
    ],
    [
      "not once its value changed",
      (canvas) => canvas.querySelector("#a")!.setAttribute("data-tavio-inert-onclick", "other()"),
      page.replace(`onclick="go()"`, `data-tavio-inert-onclick="other()"`),
    ],
    [
      "not over the same name given anew by an edit",
      (canvas) => canvas.querySelector("#a")!.setAttribute("onclick", "mine()"),
      page.replace(`onclick="go()"`, `data-tavio-inert-onclick="mine()"`),
    ],
    [
      "not to markup another load gave a key",
      (canvas) => canvas.append(parseLoadedPage(`<b onclick="go()">b</b>`, new HeldParts()).firstChild!),
      page + `<b data-tavio-inert-onclick="go()">b</b>`,
    ],
    [
      "and an edit that makes a part live saves it renamed",
      (canvas) => {
        canvas.querySelector("#a")!.setAttribute("onmouseover", "x()");
        canvas.append(Object.assign(document.createElement("a"), { href: "javascript:x()" }), document.createElement("script"));
      },
      page.replace(`a</p>`, `a</p>`).replace(`onclick="go()"`, `onclick="go()" data-tavio-inert-onmouseover="x()"`) +
        `<a data-tavio-inert-href="javascript:x()"></a><tavio-inert-script></tavio-inert-script>`,
    ],
  ])("%s", (_name, edit, expected) => {
    expect(savedAfter(page, edit)).toBe(expected);
  });

  test("a link whose address an edit replaced keeps the new address", () => {
    const saved = savedAfter(`<a href="javascript:go()">a</a>`, (canvas) => canvas.querySelector("a")!.setAttribute("href", "/about"));
    expect(saved).toBe(`<a href="/about">a</a>`);
  });
});

test("the markup of a page head lands at the front of the canvas body", () => {
  const canvas = parseForCanvas(`<meta http-equiv="refresh" content="0"><title>T</title><p>after</p>`);
  expect(Array.from(canvas.children, (element) => element.localName)).toEqual(["meta", "title", "p"]);
});

// Names that a page's elements would shadow on their document, their form or their window.
const CLOBBERING = [
  "createElement", "getElementById", "querySelector", "body", "defaultView", "documentElement", "forms", "images",
  "parentNode", "nodeName", "nodeType", "children", "attributes", "removeChild", "setAttribute", "addEventListener",
];

describe.each(CLOBBERING)("a page naming its elements %s", (name) => {
  const body =
    `<img name="${name}" src="x.png"><form id="f"><input name="${name}"><button id="${name}">b</button></form>` +
    `<div id="${name}">d</div>`;

  // That the browser's own documents and forms no longer see them is shown in chromium.
  test("is given its names back, as they were, on save", () => {
    const held = new HeldParts();
    const canvas = parseLoadedPage(body, held);
    expect(canvas.innerHTML).toContain("data-tavio-inert-");
    const saved = readAgain(canvas.innerHTML);
    restore(saved, held);
    expect(saved.innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
  });
});

test("names and ids that shadow nothing stay as they are", () => {
  const body = `<h1 id="title">t</h1><p id="body" name="first">p</p><form><input name="email" id="email"></form><img name="logo">`;
  expect(parseForCanvas(body).innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
});
