import { fontLinksOf } from "./page-fonts";
import { inertDocument } from "./inert-markup";

// Cuts a stored page document into what the canvas needs: the body's class
// and content, the page styles, the Tailwind configuration and the font links.

export interface PageParts {
  bodyClass: string | null;
  bodyContent: string;
  pageStyles: string;
  tailwindConfig: string | null;
  fontLinks: string[];
}

export function pagePathForFolder(folder: string | null | undefined): string {
  return folder ? `${folder}/index.html` : "index.html";
}

function firstTailwindConfig(html: string): string | null {
  for (const [, text] of html.matchAll(/<script>([\s\S]*?)<\/script>/gi)) {
    const trimmed = text.trimStart();
    if (/^tailwind\.config\s*=/i.test(trimmed)) return trimmed;
  }
  return null;
}

export function splitPage(html: string): PageParts {
  const bodyClass = /<body\b[^>]*?\sclass="([^"]*)"[^>]*>/i.exec(html)?.[1] ?? null;
  const body = /<body\b[^>]*>([\s\S]*?)<\/body>/i.exec(html);
  // Style elements as the page is parsed: "<style>" in an attribute's value
  // is text. Markup makes no style element without that text, so a page
  // without it is not parsed a second time for none.
  const pageStyles = /<style/i.test(html)
    ? Array.from(inertDocument(html).querySelectorAll("style"), (style) => style.textContent).join("\n")
    : "";
  return {
    bodyClass,
    bodyContent: body ? body[1] : html,
    pageStyles,
    tailwindConfig: firstTailwindConfig(html),
    fontLinks: fontLinksOf(html),
  };
}
