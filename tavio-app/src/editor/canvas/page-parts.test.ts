// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { pagePathForFolder, splitPage } from "./page-parts";

const FONT_HOST = "fonts.example.test";

describe("pagePathForFolder", () => {
  test.each([
    [null, "index.html"],
    ["", "index.html"],
    ["blog", "blog/index.html"],
    ["blog/posts", "blog/posts/index.html"],
  ])("%s -> %s", (folder, path) => {
    expect(pagePathForFolder(folder)).toBe(path);
  });
});

describe("splitPage", () => {
  const page = `<!doctype html><html><head>
<link rel="stylesheet" href="https://${FONT_HOST}/css2?family=Inter">
<link rel="icon" href="/favicon.ico">
<style>.a{color:red}</style>
<script src="https://cdn.example.test/tailwindcss.js"></script>
<script type="module">tailwind.config = {ignored: true}</script>
<script>
  tailwind.config = { theme: {} }
</script>
<STYLE media="print">.b{}</STYLE>
</head><BODY id="top" class="bg-white p-4"><main>Hi</main></body></html>`;

  test("cuts every part out of a whole page", () => {
    const parts = splitPage(page);
    expect(parts.bodyClass).toBe("bg-white p-4");
    expect(parts.bodyContent).toBe("<main>Hi</main>");
    expect(parts.pageStyles).toBe(".a{color:red}\n.b{}");
    expect(parts.tailwindConfig).toBe("tailwind.config = { theme: {} }\n");
  });

  test("a style element written in an attribute's value is no style of the page", () => {
    const parts = splitPage(`<body><div data-gjs-name="<style>body{display:none}</style>">x</div><style>.c{}</style></body>`);
    expect(parts.pageStyles).toBe(".c{}");
  });

  test("a page without a body is put in whole and has no body class", () => {
    const parts = splitPage("<main>bare</main>");
    expect(parts.bodyContent).toBe("<main>bare</main>");
    expect(parts.bodyClass).toBeNull();
    expect(parts.tailwindConfig).toBeNull();
    expect(parts.pageStyles).toBe("");
  });
});
