// @vitest-environment jsdom
import { expect, test } from "vitest";
import { FONT_SERVICE_URL } from "../../settings";
import { addStylesheetLink, fontLinkFor, fontLinksOf, familyLink } from "./page-fonts";

const host = new URL(FONT_SERVICE_URL).host;

test("the page's links to the font service are found; addresses elsewhere are not", () => {
  const html = `<head>
<link rel="preconnect" href="https://${host}">
<LINK HREF="https://${host}/css2?family=Lora:wght@400&display=swap" rel="stylesheet">
<link rel="stylesheet" href="/site.css">
<link rel="stylesheet" data-from="${host}" href="/own.css">
<link rel="stylesheet" href='https://${host}/css2?family=Inter'>
</head>`;
  expect(fontLinksOf(html)).toEqual([
    `https://${host}`,
    `https://${host}/css2?family=Lora:wght@400&display=swap`,
  ]);
});

test("a family's link names it with plus signs for spaces, in the offered weights", () => {
  expect(fontLinkFor("Playfair Display")).toBe(
    `${FONT_SERVICE_URL}/css2?family=Playfair+Display:wght@400;500;600;700&display=swap`,
  );
});

test("a link is added once per address, and a family counts as linked by any address that names it", () => {
  const doc = document.implementation.createHTMLDocument("");
  addStylesheetLink(doc, fontLinkFor("Lora"));
  addStylesheetLink(doc, fontLinkFor("Lora"));
  expect(doc.head.querySelectorAll('link[rel="stylesheet"]')).toHaveLength(1);
  expect(familyLink(doc, "Lora")).toBe(fontLinkFor("Lora"));
  expect(familyLink(doc, "Open Sans")).toBeNull();
});
