// @vitest-environment jsdom
import { expect, test } from "vitest";
import { serializePage } from "./serialize-page";

const baseline = `<!doctype html><html><head><script src="/c/tailwindcss.js"></script><style>.old{}</style></head>
<body class="bg-white"><p>old</p></body></html>`;

test("the body is replaced, the head kept, old styles swapped for the editor's", () => {
  const page = serializePage(baseline, { html: "<main>new</main>", css: "#x{color:red;}", bodyClass: "" });
  expect(page).toMatch(/^<!doctype html>\n<html>/);
  expect(page).toContain('<script src="/c/tailwindcss.js"></script>');
  expect(page).toContain('<body class="bg-white"><main>new</main></body>');
  expect(page).toContain("<style>#x{color:red;}</style></head>");
  expect(page).not.toContain(".old{}");
});

test("the frame's body class wins; blank css adds no style element", () => {
  const page = serializePage(baseline, { html: "<p>x</p>", css: "  ", bodyClass: "p-4" });
  expect(page).toContain('<body class="p-4">');
  expect(page).not.toContain("<style");
});

test("no baseline gives nothing", () => {
  expect(serializePage("", { html: "<p>x</p>", css: "", bodyClass: "" })).toBeNull();
});
