// Page markup as the canvas holds it. The page comes from the service and
// may carry anything; it is parsed in a document that runs nothing, and
// whatever could run script or navigate once it is shown (scripts, event
// handler attributes, script addresses, frame documents, refreshes) is
// renamed out of the browser's reach. Saving renames it back, so the saved
// page keeps every element the user's page had.

import { showImagesFrom } from "./image-addresses";

const PREFIX = "data-tavio-inert-";
// A script element becomes an element that no browser runs, by this prefix
// to its name; names that already carry it get one more.
const ELEMENT_PREFIX = "tavio-inert-";
const SCRIPT_STAND_IN = ELEMENT_PREFIX + "script";

// Browsers drop these from an address before they read its scheme.
const ignoredInAddress = /[\u0000-\u0020]/g;
const scriptSchemes = ["javascript:", "vbscript:"];

function runsScript(value: string): boolean {
  const address = value.replace(ignoredInAddress, "").toLowerCase();
  return scriptSchemes.some((scheme) => address.startsWith(scheme));
}

const animatedValues = ["from", "to", "by", "values"];

// Attributes the browser acts on by their name alone, whatever they hold.
function actsByName(element: Element, name: string): boolean {
  if (name.startsWith("on") || name === "srcdoc") return true;
  const tag = element.localName;
  if (tag === "meta") return name === "http-equiv";
  if (tag === "base") return name === "href" || name === "target";
  // The values of an SVG animation that would set a link's address.
  return animatedValues.includes(name) && /href$/i.test(element.getAttribute("attributeName") ?? "");
}

function mustRename(element: Element, name: string, value: string): boolean {
  const lower = name.toLowerCase();
  // Names that already carry the prefix get one more, so that saving gives them back as they were.
  return lower.startsWith(PREFIX) || actsByName(element, lower) || runsScript(value);
}

// Gives every attribute of `element` the name `rename` answers, keeping their order.
function renameAttributes(element: Element, rename: (name: string, value: string) => string): void {
  // Nearly every element keeps all its names: those are looked at without building anything.
  let renames = false;
  for (let index = 0; index < element.attributes.length && !renames; index++) {
    const { name, value } = element.attributes[index];
    renames = rename(name, value) !== name;
  }
  if (!renames) return;
  const attributes = Array.from(element.attributes, ({ name, value }) => ({ name, value, renamed: rename(name, value) }));
  attributes.forEach(({ name }) => element.removeAttribute(name));
  attributes.forEach(({ renamed, value }) => element.setAttribute(renamed, value));
}

// `element` with the tag `tag` in its own namespace, holding its attributes and children.
function replaceElement(element: Element, tag: string): Element {
  const replacement = element.ownerDocument.createElementNS(element.namespaceURI, tag);
  for (const attribute of Array.from(element.attributes)) replacement.setAttribute(attribute.name, attribute.value);
  replacement.append(...Array.from(element.childNodes));
  element.replaceWith(replacement);
  return replacement;
}

function elementsUnder(root: ParentNode): Element[] {
  const found: Element[] = [];
  const visit = (node: ParentNode) => {
    for (const element of Array.from(node.querySelectorAll("*"))) {
      found.push(element);
      if (element instanceof HTMLTemplateElement) visit(element.content);
    }
  };
  if (root instanceof Element) found.push(root);
  visit(root);
  return found;
}

// Renames, in place, everything under `root` that would run or navigate.
export function neutralise(root: ParentNode): void {
  for (const found of elementsUnder(root)) {
    const tag = found.localName;
    const element = tag === "script" || tag.startsWith(ELEMENT_PREFIX) ? replaceElement(found, ELEMENT_PREFIX + tag) : found;
    renameAttributes(element, (name, value) => (mustRename(element, name, value) ? PREFIX + name : name));
  }
}

// The inverse of `neutralise`, for the saved page; only ever run on a document that runs nothing.
export function restore(root: ParentNode): void {
  for (const found of elementsUnder(root)) {
    const tag = found.localName;
    const element = tag.startsWith(ELEMENT_PREFIX) ? replaceElement(found, tag.slice(ELEMENT_PREFIX.length)) : found;
    renameAttributes(element, (name) => (name.toLowerCase().startsWith(PREFIX) ? name.slice(PREFIX.length) : name));
  }
}

// Whether markup may hold a name that `neutralise` gave; markup without one
// is as `restore` would leave it.
export function mayHoldRenamed(html: string): boolean {
  return new RegExp(ELEMENT_PREFIX, "i").test(html);
}

// A document that runs nothing: no script, no handler, no load of its own.
export function inertDocument(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

// The canvas's parser of page markup: the body of an inert document, made
// safe, with what the markup put into the head moved to the front of it, and
// images shown from where the page at `pageAddress` on the site loads them.
export function parseForCanvas(html: string, pageAddress: string | null = null): HTMLElement {
  const doc = inertDocument(html);
  neutralise(doc.documentElement);
  if (pageAddress) showImagesFrom(doc.documentElement, pageAddress);
  // The parser drops white space that comes before anything else and puts
  // comments that come before any element beside the document element.
  const leadingSpace = /^[\t\n\f\r ]*/.exec(html)![0];
  const leadingComments = [];
  for (let node = doc.firstChild; node && node !== doc.documentElement; node = node.nextSibling) {
    if (node.nodeType === Node.COMMENT_NODE) leadingComments.push(node);
  }
  doc.body.prepend(...(leadingSpace ? [leadingSpace] : []), ...leadingComments, ...Array.from(doc.head.childNodes));
  return doc.body;
}

// The canvas frame's own policy: no script of any kind, no plugin, no form
// submission, no base address.
export const CANVAS_FRAME_POLICY = "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// The stand-ins show nothing in the canvas.
export const INERT_CANVAS_CSS = `${SCRIPT_STAND_IN} { display: none !important; }`;
