import { inertDocument } from "./inert-markup";

// A page changed elsewhere (a source file edited on disk, a new build) while
// the canvas holds unsaved edits of it. The blocks are the elements made
// from a stretch of a source file; each keeps the canvas's edit unless the
// new page changed that block too, where the new page's text wins, as the
// forward sync of an edited file does.

const BLOCKS = "[id][data-source-file]";

function blocksOf(doc: Document): Map<string, Element> {
  const blocks = new Map<string, Element>();
  for (const element of Array.from(doc.querySelectorAll(BLOCKS))) if (!blocks.has(element.id)) blocks.set(element.id, element);
  return blocks;
}

// `edited` is the canvas's page made from `known`, the text it was loaded
// from; `changed` is the page as it now is. Answers `changed` with the edits
// carried over: the blocks the canvas changed or removed and the new page did
// not, and the styles and body class of the canvas, whose style edits are its
// own rules.
export function carryEdits(known: string, edited: string, changed: string): string {
  const before = blocksOf(inertDocument(known));
  const mine = inertDocument(edited);
  const result = inertDocument(changed);
  const mineBlocks = blocksOf(mine);
  const after = blocksOf(result);
  const untouchedThere = (id: string) => {
    const was = before.get(id)?.outerHTML;
    return was !== undefined && after.get(id)?.outerHTML === was;
  };
  for (const [id, element] of mineBlocks) {
    if (untouchedThere(id) && element.outerHTML !== before.get(id)!.outerHTML) {
      after.get(id)!.replaceWith(result.importNode(element, true));
    }
  }
  for (const id of before.keys()) if (!mineBlocks.has(id) && untouchedThere(id)) after.get(id)!.remove();

  result.querySelectorAll("style").forEach((style) => style.remove());
  mine.querySelectorAll("head style").forEach((style) => result.head.append(result.importNode(style, true)));
  const bodyClass = mine.body.getAttribute("class");
  if (bodyClass === null) result.body.removeAttribute("class");
  else result.body.setAttribute("class", bodyClass);
  return "<!doctype html>\n" + result.documentElement.outerHTML;
}
