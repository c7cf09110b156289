import { FONT_SERVICE_URL } from "../../settings";
import { createElementIn, headOf, queryAll } from "./page-dom";

// The web fonts a page links from the public font service: the canvas links
// them into its frame, and a family chosen in the editor joins them.

const fontServiceHost = () => new URL(FONT_SERVICE_URL).host;

function onHost(href: string, host: string): boolean {
  try {
    return new URL(href).host === host;
  } catch {
    return false;
  }
}

// The first double-quoted href of every link tag that names the font service,
// when that address is the service's own: nothing else of the page is fetched.
export function fontLinksOf(html: string, host = fontServiceHost()): string[] {
  const links: string[] = [];
  for (const [tag] of html.matchAll(/<link\b[^>]*>/gi)) {
    if (!tag.includes(host)) continue;
    const href = /\shref="([^"]*)"/i.exec(tag)?.[1];
    if (href && onHost(href, host)) links.push(href);
  }
  return links;
}

const familyQuery = (family: string) => "family=" + family.replace(/ /g, "+");

// The service's style sheet of one family, in the weights the toolbar offers.
export function fontLinkFor(family: string): string {
  return `${FONT_SERVICE_URL}/css2?${familyQuery(family)}:wght@400;500;600;700&display=swap`;
}

// The address of a link in the document that names the family, if any.
export function familyLink(doc: Document, family: string): string | null {
  const query = familyQuery(family);
  const hrefs = Array.from(doc.querySelectorAll("link[href]"), (link) => link.getAttribute("href") ?? "");
  return hrefs.find((href) => href.includes(query)) ?? null;
}

// A style-sheet link to `href` in the head, unless one with that exact address is there.
// The document may hold the page's own names, which shadow its properties.
export function addStylesheetLink(doc: Document, href: string): void {
  const present = queryAll(doc, "link[href]").some((link) => link.getAttribute("href") === href);
  if (present) return;
  const link = createElementIn(doc, "link") as HTMLLinkElement;
  link.rel = "stylesheet";
  link.href = href;
  headOf(doc).appendChild(link);
}

// The address of the family's style sheet in the document, linked now when no link names the family.
export function linkFamily(doc: Document, family: string): string {
  const present = familyLink(doc, family);
  if (present) return present;
  const href = fontLinkFor(family);
  addStylesheetLink(doc, href);
  return href;
}
