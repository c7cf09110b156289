// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { ownMarkupOf, pageAddressOnSite } from "./image-addresses";
import { parseForCanvas } from "./inert-markup";
import { serializePage } from "./serialize-page";

const SERVICE = "http://127.0.0.1:8787";
const blogPage = pageAddressOnSite(SERVICE, "user-1", "blog/index.html");

const shownSources = (html: string, pageAddress: string | null) =>
  Array.from(parseForCanvas(html, pageAddress).querySelectorAll("img"), (image) => image.getAttribute("src"));

describe("image addresses in the canvas", () => {
  test("a page's address is its path under the account's site", () => {
    expect(blogPage).toBe("http://127.0.0.1:8787/sites/user-1/blog/index.html");
    expect(pageAddressOnSite(`${SERVICE}/`, "a b", "index.html")).toBe("http://127.0.0.1:8787/sites/a%20b/index.html");
  });

  test.each([
    ["beside the page", "logo.png", "http://127.0.0.1:8787/sites/user-1/blog/logo.png"],
    ["up a folder", "../images/a%20b.png", "http://127.0.0.1:8787/sites/user-1/images/a%20b.png"],
    ["from the host's root", "/logo.png", "http://127.0.0.1:8787/logo.png"],
    ["absolute", "https://cdn.example.test/x.png", "https://cdn.example.test/x.png"],
    ["the service's own", "http://127.0.0.1:8787/sites/user-1/logo.png", "http://127.0.0.1:8787/sites/user-1/logo.png"],
    ["data", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["empty", "", ""],
  ])("an address %s is shown as the site loads it", (_, address, shown) => {
    expect(shownSources(`<p><img src="${address}" alt="x"></p>`, blogPage)).toEqual([shown]);
  });

  test("without a page address nothing changes", () => {
    expect(shownSources('<img src="logo.png">', null)).toEqual(["logo.png"]);
  });

  test("the saved page gets back each address as it was, byte for byte", () => {
    const body = '<main><img src="./logo.png?v=1#top" alt="a"><img alt="b" src="https://cdn.example.test/x.png"></main>';
    const html = parseForCanvas(body, blogPage).innerHTML;
    expect(html).not.toContain('src="./logo.png');
    const page = serializePage("<!doctype html><html><head></head><body></body></html>", {
      html,
      css: "",
      bodyClass: "",
      fontLinks: [],
    });
    expect(page).toContain(`<body>${body}</body>`);
    const holder = document.createElement("div");
    holder.innerHTML = html;
    expect(ownMarkupOf(holder)).toBe(body);
  });

  test("an image given another address in the editor keeps that one", () => {
    const canvas = parseForCanvas('<img src="logo.png">', blogPage);
    canvas.querySelector("img")!.setAttribute("src", "other.png");
    expect(ownMarkupOf(canvas)).toBe('<img src="other.png">');
  });
});
