// Page markup as the canvas holds it. The page comes from the service and
// may carry anything; it is parsed in a document that runs nothing, and
// whatever could run script or navigate once it is shown (scripts, event
// handler attributes, script addresses, frame documents, refreshes) is
// renamed out of the browser's reach, and so is a name or id that would
// shadow a property of its document, its form or its window, which the
// editor and its library read. Saving renames it back, so the saved page
// keeps every element the user's page had.

import {
  appendTo,
  attributesOf,
  bodyOf,
  childNodesOf,
  createElementNS,
  documentElementOf,
  firstChildOf,
  getAttribute,
  headOf,
  localNameOf,
  namespaceOf,
  nextSiblingOf,
  nodeTypeOf,
  ownerDocumentOf,
  prependTo,
  queryAll,
  removeAttribute,
  replaceWith,
  setAttribute,
} from "./page-dom";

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
  const tag = localNameOf(element);
  if (tag === "meta") return name === "http-equiv";
  if (tag === "base") return name === "href" || name === "target";
  // The values of an SVG animation that would set a link's address.
  return animatedValues.includes(name) && /href$/i.test(getAttribute(element, "attributeName") ?? "");
}

// Elements that the browser also makes properties of their document, or of
// their form, by name or id; and any element's id is one of its window's.
const documentNamed = new Set(["embed", "form", "iframe", "img", "object"]);
const formListed = new Set(["button", "fieldset", "img", "input", "object", "output", "select", "textarea"]);

function shadowsAProperty(element: Element, name: string, value: string): boolean {
  if (name !== "id" && name !== "name") return false;
  const tag = localNameOf(element);
  return (
    (documentNamed.has(tag) && value in Document.prototype) ||
    (formListed.has(tag) && value in HTMLFormElement.prototype) ||
    value in EventTarget.prototype
  );
}

function mustRename(element: Element, name: string, value: string): boolean {
  const lower = name.toLowerCase();
  // Names that already carry the prefix get one more, so that saving gives them back as they were.
  return lower.startsWith(PREFIX) || actsByName(element, lower) || runsScript(value) || shadowsAProperty(element, lower, value);
}

// Gives every attribute of `element` the name `rename` answers, keeping their order.
function renameAttributes(element: Element, rename: (name: string, value: string) => string): void {
  const own = attributesOf(element);
  // Nearly every element keeps all its names: those are looked at without building anything.
  let renames = false;
  for (let index = 0; index < own.length && !renames; index++) {
    const { name, value } = own[index];
    renames = rename(name, value) !== name;
  }
  if (!renames) return;
  const attributes = Array.from(own, ({ name, value }) => ({ name, value, renamed: rename(name, value) }));
  attributes.forEach(({ name }) => removeAttribute(element, name));
  attributes.forEach(({ renamed, value }) => setAttribute(element, renamed, value));
}

// `element` with the tag `tag` in its own namespace, holding its attributes and children.
function replaceElement(element: Element, tag: string): Element {
  const replacement = createElementNS(ownerDocumentOf(element), namespaceOf(element), tag);
  for (const attribute of Array.from(attributesOf(element))) setAttribute(replacement, attribute.name, attribute.value);
  appendTo(replacement, ...Array.from(childNodesOf(element)));
  replaceWith(element, replacement);
  return replacement;
}

function elementsUnder(root: ParentNode): Element[] {
  const found: Element[] = [];
  const visit = (node: ParentNode) => {
    for (const element of queryAll(node, "*")) {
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
    const tag = localNameOf(found);
    const element = tag === "script" || tag.startsWith(ELEMENT_PREFIX) ? replaceElement(found, ELEMENT_PREFIX + tag) : found;
    renameAttributes(element, (name, value) => (mustRename(element, name, value) ? PREFIX + name : name));
  }
}

// The inverse of `neutralise`, for the saved page; only ever run on a document that runs nothing.
export function restore(root: ParentNode): void {
  for (const found of elementsUnder(root)) {
    const tag = localNameOf(found);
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
// safe, with what the markup put into the head moved to the front of it.
export function parseForCanvas(html: string): HTMLElement {
  const doc = inertDocument(html);
  const root = documentElementOf(doc);
  const body = bodyOf(doc);
  neutralise(root);
  // The parser drops white space that comes before anything else and puts
  // comments that come before any element beside the document element.
  const leadingSpace = /^[\t\n\f\r ]*/.exec(html)![0];
  const leadingComments = [];
  for (let node = firstChildOf(doc); node && node !== root; node = nextSiblingOf(node)) {
    if (nodeTypeOf(node) === Node.COMMENT_NODE) leadingComments.push(node);
  }
  prependTo(body, ...(leadingSpace ? [leadingSpace] : []), ...leadingComments, ...Array.from(childNodesOf(headOf(doc))));
  return body;
}

// The canvas frame's own policy: no script of any kind, no plugin, no form
// submission, no base address.
export const CANVAS_FRAME_POLICY = "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

// The stand-ins show nothing in the canvas.
export const INERT_CANVAS_CSS = `${SCRIPT_STAND_IN} { display: none !important; }`;
