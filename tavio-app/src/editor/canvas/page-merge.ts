import { carriedBlocks } from "../source/carried-blocks";
import { inertDocument } from "./inert-markup";

// The canvas's side of a page changed elsewhere while it holds unsaved
// edits: its blocks are the elements made from a stretch of a source file.

const BLOCKS = "[id][data-source-file]";

function blocksOf(doc: Document): Map<string, Element> {
  const blocks = new Map<string, Element>();
  for (const element of Array.from(doc.querySelectorAll(BLOCKS))) if (!blocks.has(element.id)) blocks.set(element.id, element);
  return blocks;
}

const markupOf = (blocks: Map<string, Element>) => new Map(Array.from(blocks, ([id, element]) => [id, element.outerHTML]));

// `edited` is the canvas's page made from `known`, the text it was loaded
// from; `changed` is the page as it now is. Answers `changed` with the edits
// carried over: the blocks the canvas changed or removed and the new page did
// not, and the styles and body class of the canvas, whose style edits are its
// own rules.
export function carryEdits(known: string, edited: string, changed: string): string {
  const mine = inertDocument(edited);
  const result = inertDocument(changed);
  const mineBlocks = blocksOf(mine);
  const after = blocksOf(result);
  const carried = carriedBlocks(markupOf(blocksOf(inertDocument(known))), markupOf(mineBlocks), markupOf(after));
  for (const id of carried.edited) after.get(id)!.replaceWith(result.importNode(mineBlocks.get(id)!, true));
  for (const id of carried.removed) after.get(id)!.remove();

  result.querySelectorAll("style").forEach((style) => style.remove());
  mine.querySelectorAll("head style").forEach((style) => result.head.append(result.importNode(style, true)));
  const bodyClass = mine.body.getAttribute("class");
  if (bodyClass === null) result.body.removeAttribute("class");
  else result.body.setAttribute("class", bodyClass);
  return "<!doctype html>\n" + result.documentElement.outerHTML;
}
