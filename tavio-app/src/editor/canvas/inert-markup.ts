// Page markup as the canvas holds it. The page comes from the service and
// may carry anything; it is parsed in a document that runs nothing, and
// whatever could run script or navigate once it is shown (scripts, event
// handler attributes, script addresses, frame documents, refreshes),
// whatever the editor library would read as its own directions, and a name
// or id that would shadow a property of its document, its form or its
// window, which the editor and its library read, is renamed out of reach. Saving renames back what the page as loaded held, on the
// element that held it, and nothing else: an edit never makes a page more
// live than it was.

import { showImagesFrom } from "./image-addresses";
import {
  appendTo,
  attributeNamesOf,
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
// Names the key of an element whose renamed parts the page as loaded held.
// It carries the prefix, so a page's own attribute of that name is renamed.
const KEY = PREFIX + "key";

// Browsers drop these from an address before they read its scheme.
const ignoredInAddress = /[\u0000-\u0020]/g;
const scriptSchemes = ["javascript:", "vbscript:"];

const schemeOf = (value: string) => value.replace(ignoredInAddress, "").toLowerCase();
// A value without a colon names no scheme: nearly every value of a page.
const namesScheme = (value: string, schemes: string[]) =>
  value.includes(":") && schemes.some((scheme) => schemeOf(value).startsWith(scheme));
const runsScript = (value: string) => namesScheme(value, scriptSchemes);

// The attribute whose address is a document of its own that the element loads.
const DOCUMENT_ADDRESS: Record<string, string> = { iframe: "src", frame: "src", embed: "src", object: "data" };

const animatedValues = ["from", "to", "by", "values"];
// The names that act by name on some elements only.
const actsByTag = new Set(["http-equiv", "href", "target", ...animatedValues]);

// Attributes the editor library reads as component properties, not as the
// element's attributes: every `data-gjs-` name (a type, attributes, children,
// content, a name or an icon) and the editing flag it sets itself.
export function readByLibrary(name: string): boolean {
  return name.startsWith("data-gjs-") || name === "contenteditable";
}

// Attributes the browser acts on by their name alone, whatever they hold.
function actsByName(element: Element, name: string): boolean {
  if (name.startsWith("on") || name === "srcdoc") return true;
  if (!actsByTag.has(name)) return false;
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

// Whether the attribute would run script or navigate in a browser.
function isLive(element: Element, name: string, value: string): boolean {
  const lower = name.toLowerCase();
  if (actsByName(element, lower) || runsScript(value)) return true;
  // A frame's document given in its address runs its own scripts.
  return namesScheme(value, ["data:"]) && DOCUMENT_ADDRESS[localNameOf(element)] === lower;
}

function mustRename(element: Element, name: string, value: string): boolean {
  const lower = name.toLowerCase();
  // Names that already carry the prefix get one more, so that saving gives them back as they were.
  return (
    lower.startsWith(PREFIX) || readByLibrary(lower) || isLive(element, name, value) || shadowsAProperty(element, lower, value)
  );
}

// Gives every attribute of `element` the name `rename` answers (null drops
// it), keeping their order; answers the renamed ones by their new names.
function renameAttributes(element: Element, rename: (name: string, value: string) => string | null): Map<string, string> {
  const renamed = new Map<string, string>();
  const attributes = attributesByName(element).map(({ name, value }) => ({ name, value, to: rename(name, value) }));
  // Nearly every element keeps all its names.
  if (attributes.every(({ name, to }) => to === name)) return renamed;
  attributes.forEach(({ name }) => removeAttribute(element, name));
  for (const { name, value, to } of attributes) {
    if (to === null) continue;
    setAttribute(element, to, value);
    if (to !== name) renamed.set(to, value);
  }
  return renamed;
}

// The attributes of `element`, in order, read by name: the attribute nodes
// that reading them as nodes makes cost a long page more than its parse.
// Names that two attributes share (in different namespaces) are read as nodes.
function attributesByName(element: Element): { name: string; value: string }[] {
  const names = attributeNamesOf(element);
  if (names.length > 1 && new Set(names).size !== names.length) return Array.from(attributesOf(element), ({ name, value }) => ({ name, value }));
  return names.map((name) => ({ name, value: getAttribute(element, name) ?? "" }));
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

// What the page as loaded held under renamed names on one element.
interface Held {
  // The element's own tag, when it was renamed.
  tag: string | null;
  // Value by renamed name.
  attributes: Map<string, string>;
}

// The renamed parts of one page as it was loaded, by the key each element
// that held some was given. The keys are not to be guessed: markup that
// comes later (an edit, a message) cannot have a part given back by
// carrying one.
export class HeldParts {
  private readonly parts = new Map<string, Held>();
  private readonly load = Array.from(crypto.getRandomValues(new Uint32Array(4)), (word) => word.toString(36)).join("");

  hold(element: Element, held: Held): void {
    const key = `${this.load}.${this.parts.size}`;
    this.parts.set(key, held);
    setAttribute(element, KEY, key);
  }

  get(key: string): Held | undefined {
    return this.parts.get(key);
  }
}

// Renames, in place, everything under `root` that would run, navigate or
// direct the editor library. With `held`, `root` is a page as loaded:
// names that already carry the prefix get one more, and what was renamed is
// kept in `held`. Without it, `root` is markup the editor parses later, which
// may hold parts of the canvas that are renamed already.
export function neutralise(root: ParentNode, held?: HeldParts): void {
  for (const found of elementsUnder(root)) {
    const tag = localNameOf(found);
    const renamesTag = tag === "script" || (held !== undefined && tag.startsWith(ELEMENT_PREFIX));
    const element = renamesTag ? replaceElement(found, ELEMENT_PREFIX + tag) : found;
    const renamed = renameAttributes(element, (name, value) => {
      const renames = (held !== undefined || !name.toLowerCase().startsWith(PREFIX)) && mustRename(element, name, value);
      return renames ? PREFIX + name : name;
    });
    if (held && (renamesTag || renamed.size > 0)) held.hold(element, { tag: renamesTag ? tag : null, attributes: renamed });
  }
}

// The saved form of the canvas's markup under `root`, only ever run on a
// document that runs nothing. A renamed part gets its name back only on the
// element that held it in the page as loaded (the first that carries its
// key: a copy does not), with the value it had then, and unless an edit gave
// the element that name anew. Whatever else would run or navigate is renamed.
// Answers whether anything under `root` changed.
export function restore(root: ParentNode, held?: HeldParts): boolean {
  const used = new Set<string>();
  let changed = false;
  for (const found of elementsUnder(root)) {
    const key = getAttribute(found, KEY);
    const original = key !== null && !used.has(key) ? held?.get(key) : undefined;
    if (key !== null) {
      removeAttribute(found, KEY);
      used.add(key);
    }
    const tag = localNameOf(found);
    let element = found;
    if (original?.tag && tag === ELEMENT_PREFIX + original.tag) element = replaceElement(found, original.tag);
    else if (tag === "script") element = replaceElement(found, SCRIPT_STAND_IN);
    const renamed = renameAttributes(element, (name, value) => {
      if (!name.toLowerCase().startsWith(PREFIX)) return isLive(element, name, value) ? PREFIX + name : name;
      if (original?.attributes.get(name) !== value) return name;
      const own = name.slice(PREFIX.length);
      return getAttribute(element, own) !== null ? null : own;
    });
    changed ||= key !== null || element !== found || renamed.size > 0;
  }
  return changed;
}

// A document that runs nothing: no script, no handler, no load of its own.
export function inertDocument(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

// The canvas's parser of page markup: the body of an inert document, made
// safe, with what the markup put into the head moved to the front of it, and
// images shown from where the page at `pageAddress` on the site loads them.
export const parseForCanvas = (html: string, pageAddress: string | null = null): HTMLElement =>
  parseInert(html, undefined, pageAddress);

// The body of a page as loaded, parsed as the canvas holds it; its renamed
// parts go into `held`.
export const parseLoadedPage = (html: string, held: HeldParts, pageAddress: string | null = null): HTMLElement =>
  parseInert(html, held, pageAddress);

function parseInert(html: string, held: HeldParts | undefined, pageAddress: string | null): HTMLElement {
  const doc = inertDocument(html);
  const root = documentElementOf(doc);
  const body = bodyOf(doc);
  neutralise(root, held);
  if (pageAddress) showImagesFrom(root, pageAddress);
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
