import { addStylesheetLink } from "./page-fonts";
import { giveImagesTheirAddresses } from "./image-addresses";
import { inertDocument, restore, type HeldParts } from "./inert-markup";
import { bodyOf, createCommentIn, createElementIn, documentElementOf, headOf, queryAll } from "./page-dom";

// Puts the editor's body back into the whole page document it was loaded
// from, so the page's head (compiler, configuration, fonts) travels with it,
// and gives the page back what the canvas renamed out of the browser's reach.
// The editor's body goes in as the text it wrote unless its saved form
// differs: names to give back, or parts that would run.

export interface EditorExport {
  html: string;
  css: string;
  // The class of the canvas frame's body; empty keeps the document's own.
  bodyClass: string;
  // Style sheets of fonts chosen in the editor, linked in the head once each.
  fontLinks: readonly string[];
  // What the page as loaded held under renamed names; without it nothing renamed is given back.
  held?: HeldParts;
}

const BODY_MARK = "tavio-editor-body";
const BODY_MARK_TEXT = `<!--${BODY_MARK}-->`;

export function serializePage(baseline: string, exported: EditorExport): string | null {
  if (!baseline) return null;
  // The whole page is parsed: a "<body" or "</body>" in its head's scripts
  // or comments would mislead a search of the text.
  // The page's own names may shadow the document's properties: it is read
  // through their getters.
  const doc = inertDocument(baseline);
  const body = bodyOf(doc);
  const { body: exportedBody } = inertDocument("");
  exportedBody.innerHTML = exported.html;
  // Before the renamed names are given back: its own name carries their prefix.
  const readdressed = giveImagesTheirAddresses(exportedBody);
  const asText = !restore(exportedBody, exported.held) && !readdressed;
  if (asText) body.replaceChildren(createCommentIn(doc, BODY_MARK));
  else body.replaceChildren(...Array.from(exportedBody.childNodes));
  if (exported.bodyClass) body.className = exported.bodyClass;
  exported.fontLinks.forEach((href) => addStylesheetLink(doc, href));
  queryAll(doc, "style").forEach((style) => style.remove());
  if (exported.css.trim() !== "") {
    const style = createElementIn(doc, "style");
    style.textContent = exported.css;
    headOf(doc).appendChild(style);
  }
  let page = documentElementOf(doc).outerHTML;
  if (asText) {
    const mark = page.lastIndexOf(BODY_MARK_TEXT);
    page = page.slice(0, mark) + exported.html + page.slice(mark + BODY_MARK_TEXT.length);
  }
  return "<!doctype html>\n" + page;
}
