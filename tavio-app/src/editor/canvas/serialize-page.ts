import { addStylesheetLink } from "./page-fonts";
import { giveImagesTheirAddresses } from "./image-addresses";
import { inertDocument, restore, type HeldParts } from "./inert-markup";
import type { RunMarks } from "./run-marks";
import { bodyOf, childNodesOf, createCommentIn, createElementIn, documentElementOf, headOf, nodeTypeOf, queryAll } from "./page-dom";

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
  // The plain markup of parts not yet woken, left out of `html` under its marks.
  runMarks?: RunMarks;
}

const BODY_MARK = "tavio-editor-body";
const BODY_MARK_TEXT = `<!--${BODY_MARK}-->`;

// The body's content as a text search finds it, and what may follow it.
const BODY_CONTENT = /<body\b[^>]*>([\s\S]*?)<\/body>/i;
const PAGE_END = /^<\/body>[\t\n\f\r ]*<\/html>[\t\n\f\r ]*$/i;
// Tags in the body that would reach beyond it: attributes for the document
// or its body element, or what follows the body's end.
const REACHES_OUT = /<(?:body|html|frameset)\b|<\/(?:body|html)\b/i;

// The page's document, parsed without its body's content where that content
// cannot change the rest: the body is replaced whole, and parsing a long
// page's body costs more than the rest of a save. Else the whole page.
function documentWithoutBody(baseline: string): Document {
  const found = BODY_CONTENT.exec(baseline);
  if (found) {
    const start = found.index + found[0].length - found[1].length - "</body>".length;
    const end = start + found[1].length;
    const whole = !PAGE_END.test(baseline.slice(end)) || REACHES_OUT.test(found[1]);
    if (!whole) {
      // The mark lands alone in the body only where the text search found
      // the body's real start tag: not in a script, a comment or an attribute.
      const doc = inertDocument(baseline.slice(0, start) + BODY_MARK_TEXT + baseline.slice(end));
      const inBody = Array.from(childNodesOf(bodyOf(doc)));
      const marked = inBody.length === 1 && nodeTypeOf(inBody[0]) === Node.COMMENT_NODE && (inBody[0] as Comment).data === BODY_MARK;
      if (marked) return doc;
    }
  }
  return inertDocument(baseline);
}

export function serializePage(baseline: string, exported: EditorExport): string | null {
  if (!baseline) return null;
  const marks = exported.runMarks;
  if (!marks?.size) return buildPage(baseline, exported);
  const page = buildPage(baseline, exported, marks);
  // Where a mark did not end up once in plain HTML, the whole markup is parsed.
  return (page !== null && marks.fill(page)) || buildPage(baseline, { ...exported, html: marks.filled(exported.html), runMarks: undefined });
}

// The page; with `marks`, null unless each mark stands once in plain HTML.
function buildPage(baseline: string, exported: EditorExport, marks?: RunMarks): string | null {
  // The page's own names may shadow the document's properties: it is read
  // through their getters.
  const doc = documentWithoutBody(baseline);
  const body = bodyOf(doc);
  const { body: exportedBody } = inertDocument("");
  exportedBody.innerHTML = exported.html;
  // Before the renamed names are given back: its own name carries their prefix.
  const readdressed = giveImagesTheirAddresses(exportedBody);
  const asText = !restore(exportedBody, exported.held) && !readdressed;
  if (marks && !marks.placedPlainly(exportedBody)) return null;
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
