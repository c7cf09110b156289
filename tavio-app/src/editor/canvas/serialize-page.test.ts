// @vitest-environment jsdom
import { expect, test } from "vitest";
import { HeldParts, parseLoadedPage } from "./inert-markup";
import { serializePage } from "./serialize-page";

const baseline = `<!doctype html><html><head><script src="/c/tailwindcss.js"></script><style>.old{}</style></head>
<body class="bg-white"><p>old</p></body></html>`;

test("the body is replaced, the head kept, old styles swapped for the editor's", () => {
  const page = serializePage(baseline, { html: "<main>new</main>", css: "#x{color:red;}", bodyClass: "", fontLinks: [] });
  expect(page).toMatch(/^<!doctype html>\n<html>/);
  expect(page).toContain('<script src="/c/tailwindcss.js"></script>');
  expect(page).toContain('<body class="bg-white"><main>new</main></body>');
  expect(page).toContain("<style>#x{color:red;}</style></head>");
  expect(page).not.toContain(".old{}");
});

test("the frame's body class wins; blank css adds no style element", () => {
  const page = serializePage(baseline, { html: "<p>x</p>", css: "  ", bodyClass: "p-4", fontLinks: [] });
  expect(page).toContain('<body class="p-4">');
  expect(page).not.toContain("<style");
});

test("no baseline gives nothing", () => {
  expect(serializePage("", { html: "<p>x</p>", css: "", bodyClass: "", fontLinks: [] })).toBeNull();
});

test("a chosen font's style sheet joins the head once, beside the links the page had", () => {
  const lora = "https://fonts.example.test/css2?family=Lora:wght@400;500;600;700&display=swap";
  const first = serializePage(baseline, { html: "<p>x</p>", css: "", bodyClass: "", fontLinks: [lora] })!;
  const again = serializePage(first, { html: "<p>x</p>", css: "", bodyClass: "", fontLinks: [lora] })!;
  const links = new DOMParser().parseFromString(again, "text/html").head.querySelectorAll('link[rel="stylesheet"]');
  expect(Array.from(links, (link) => link.getAttribute("href"))).toEqual([lora]);
  expect(again).toContain('<script src="/c/tailwindcss.js"></script>');
});

test("names the canvas renamed in the editor's body are given back, where the page as loaded held them", () => {
  const held = new HeldParts();
  const loaded = parseLoadedPage('<script>run()</script><p onclick="go()">x</p>', held).innerHTML;
  // The same parts, come later (a message, an edit), and a link an edit made.
  const later = '<tavio-inert-script>run()</tavio-inert-script><p data-tavio-inert-onclick="go()">y</p><a href="javascript:go()">z</a>';
  const page = serializePage(baseline, { html: loaded + later, css: "", bodyClass: "", fontLinks: [], held })!;
  expect(page).toContain(
    '<body class="bg-white"><script>run()</script><p onclick="go()">x</p>' +
      '<tavio-inert-script>run()</tavio-inert-script><p data-tavio-inert-onclick="go()">y</p><a data-tavio-inert-href="javascript:go()">z</a></body>',
  );
});

test("what the page has after its body's end tag is kept once, and the editor's body goes in once", () => {
  const page = serializePage(`<!doctype html><html><head></head><body><p>old</p></body>\n<!-- end --></html>`, {
    html: "<p>new</p>",
    css: "",
    bodyClass: "",
    fontLinks: [],
  })!;
  expect(page).toBe("<!doctype html>\n<html><head></head><body><p>new</p></body><!-- end --></html>");
});

test("a body tag in the head's script or comment leaves the head whole", () => {
  const head = `<head><script>document.write("<body><p>x</p></body>")</script><!-- <body> --><title>T</title></head>`;
  const page = serializePage(`<!doctype html><html>${head}<body><p>old</p></body></html>`, {
    html: "<p>new</p>",
    css: "",
    bodyClass: "",
    fontLinks: [],
  })!;
  expect(page).toBe(`<!doctype html>\n<html>${head}<body><p>new</p></body></html>`);
});

// The page's head and body element are kept as a parse of the whole page has them.
test.each([
  ["a quoted '>' in the body tag", `<html><head><title>T</title></head><body data-x="a>b" class="c"><p>old</p></body></html>`, `<html><head><title>T</title></head><body data-x="a&gt;b" class="c"><p>new</p></body></html>`],
  ["a second body tag in the body", `<html><head></head><body class="c"><p>old</p><body data-x="1"></body></html>`, `<html><head></head><body class="c" data-x="1"><p>new</p></body></html>`],
  ["the document's end inside the body", `<html><head></head><body><p>old</p></html><!-- after --></body></html>`, `<html><head></head><body><p>new</p></body></html>`],
  ["no body tag", `<html><head><title>T</title></head><p>old</p></html>`, `<html><head><title>T</title></head><body><p>new</p></body></html>`],
  ["a body tag in a head attribute", `<html><head><meta content="<body>"></head><body><p>old</p></body></html>`, `<html><head><meta content="&lt;body&gt;"></head><body><p>new</p></body></html>`],
])("%s", (_, loaded, saved) => {
  const page = serializePage(loaded, { html: "<p>new</p>", css: "", bodyClass: "", fontLinks: [] });
  expect(page).toBe(`<!doctype html>\n${saved}`);
});
