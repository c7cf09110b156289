// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { inertDocument, neutralise, parseForCanvas, restore } from "./inert-markup";

// Page bodies that would run script or navigate once shown.
const HOSTILE: [string, string][] = [
  ["a script inside a template", `<template><script>parent.__TAVIO_IPC__.invoke('get_access_token')</script></template>`],
  ["a handler", `<img src="x.png" onerror="parent.ran = 1"><p onclick="parent.ran = 2">p</p>`],
  ["handlers inside a template", `<template><img src=x onerror="parent.ran = 1"></template>`],
  ["a script address, disguised", `<a href=" JaVa&#x09;ScRiPt:parent.ran = 1">a</a><form action="javascript:1"><button formaction="vbscript:x">b</button></form>`],
  ["a frame document", `<iframe srcdoc="<script>parent.ran = 1</script>"></iframe><iframe src="javascript:parent.ran = 1"></iframe>`],
  ["SVG", `<svg onload="parent.ran = 1"><script>parent.ran = 2</script><a xlink:href="javascript:parent.ran = 3"><text>t</text></a><animate attributeName="href" values="javascript:parent.ran = 4"/><set attributeName="xlink:href" to="#"/></svg>`],
  ["math and style mutation", `<math><mtext><table><mglyph><style><img src=x onerror=parent.ran=1></style></mglyph></table></mtext></math>`],
  ["a refresh", `<meta http-equiv="refresh" content="0; url=https://elsewhere.example/">`],
  ["a base address", `<base href="https://elsewhere.example/" target="_top"><a href="page">a</a>`],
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

describe.each(HOSTILE)("%s", (_name, body) => {
  test("is held by the canvas with nothing a browser acts on, also once written out and read in again", () => {
    // Hostile as it comes, or once written out and read again.
    expect([...liveParts(inertDocument(body).documentElement), ...liveParts(readAgain(markupOf(body)))].length).toBeGreaterThan(0);
    const canvas = parseForCanvas(body);
    expect(liveParts(canvas)).toEqual([]);
    // Text that an element's content turns into markup when written out (a MathML style's) is read in as markup again.
    expect(liveParts(parseForCanvas(canvas.innerHTML))).toEqual([]);
  });

  test("is given back unchanged when the page is saved", () => {
    const saved = readAgain(parseForCanvas(body).innerHTML);
    restore(saved);
    expect(saved.innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
  });
});

test("a name that already looks renamed comes back as it was", () => {
  const body = `<p data-tavio-inert-onclick="x" data-tavio-inert-script="y">p</p><tavio-inert-script>t</tavio-inert-script>`;
  const doc = inertDocument(body);
  const original = doc.body.innerHTML;
  neutralise(doc.body);
  expect(doc.body.querySelector("p")?.getAttribute("onclick")).toBeNull();
  restore(doc.body);
  expect(doc.body.innerHTML).toBe(original);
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
    const canvas = parseForCanvas(body);
    expect(canvas.innerHTML).toContain("data-tavio-inert-");
    const saved = readAgain(canvas.innerHTML);
    restore(saved);
    expect(saved.innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
  });
});

test("names and ids that shadow nothing stay as they are", () => {
  const body = `<h1 id="title">t</h1><p id="body" name="first">p</p><form><input name="email" id="email"></form><img name="logo">`;
  expect(parseForCanvas(body).innerHTML).toBe(readAgain(markupOf(body)).innerHTML);
});
