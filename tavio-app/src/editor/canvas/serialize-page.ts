import { addStylesheetLink } from "./page-fonts";
import { inertDocument, restore } from "./inert-markup";

// Puts the editor's body back into the whole page document it was loaded
// from, so the page's head (compiler, configuration, fonts) travels with it,
// and gives the page back what the canvas renamed out of the browser's reach.

export interface EditorExport {
  html: string;
  css: string;
  // The class of the canvas frame's body; empty keeps the document's own.
  bodyClass: string;
  // Style sheets of fonts chosen in the editor, linked in the head once each.
  fontLinks: readonly string[];
}

export function serializePage(baseline: string, exported: EditorExport): string | null {
  if (!baseline) return null;
  const doc = inertDocument(baseline);
  doc.body.innerHTML = exported.html;
  restore(doc.body);
  if (exported.bodyClass) doc.body.className = exported.bodyClass;
  exported.fontLinks.forEach((href) => addStylesheetLink(doc, href));
  doc.querySelectorAll("style").forEach((style) => style.remove());
  if (exported.css.trim() !== "") {
    const style = doc.createElement("style");
    style.textContent = exported.css;
    doc.head.appendChild(style);
  }
  return "<!doctype html>\n" + doc.documentElement.outerHTML;
}
