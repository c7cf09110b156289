import type { Component, Editor } from "grapesjs";
import { attributeNamesOf, firstChildOf, localNameOf, nextSiblingOf, nodeTypeOf } from "./page-dom";

// The library writes an element's attributes in an order of its own: the
// class last, after the page's other attributes. An element woken from the
// drawn page writes the attributes the page gave it in the page's order, so
// a save leaves the markup of what no one edited as it was.

export interface DrawnShape {
  tag: string;
  // Each attribute name of the element, by its place in the page.
  places: Map<string, number>;
  children: DrawnShape[];
}

const pageOrder = new WeakMap<Component, Map<string, number>>();

// What a wake needs of `element` and of the elements under it (when
// `deep`), read before the library draws over them.
export function drawnShape(element: Element, deep: boolean): DrawnShape {
  const children: DrawnShape[] = [];
  if (deep) {
    for (let child = firstChildOf(element); child; child = nextSiblingOf(child)) {
      if (nodeTypeOf(child) === Node.ELEMENT_NODE) children.push(drawnShape(child as Element, true));
    }
  }
  const places = new Map(attributeNamesOf(element).map((name, place) => [name, place]));
  return { tag: localNameOf(element), places, children };
}

// The components made of an element's children, each made of one child
// element (its text and comments are others).
const elementComponents = (component: Component) =>
  component.components().filter((child: Component) => !!child.get("tagName") && !["textnode", "comment"].includes(child.get("type") as string));

// Gives `component`, made of the element `shape` was read from, and the
// components made of the elements under it, the order of their page
// attributes. A component whose tag is not its element's ends the pairing there.
export function notePageOrder(component: Component, shape: DrawnShape): void {
  if (component.get("tagName") !== shape.tag) return;
  pageOrder.set(component, shape.places);
  if (!shape.children.length) return;
  const made = elementComponents(component);
  if (made.length !== shape.children.length) return;
  made.forEach((child, index) => notePageOrder(child, shape.children[index]));
}

// The page's attributes in their page order, then any other in the library's.
function inPageOrder(attributes: Record<string, unknown>, places: Map<string, number>): Record<string, unknown> {
  const names = Object.keys(attributes);
  const own = names.filter((name) => places.has(name)).sort((a, b) => places.get(a)! - places.get(b)!);
  const ordered: Record<string, unknown> = {};
  for (const name of [...own, ...names.filter((name) => !places.has(name))]) ordered[name] = attributes[name];
  return ordered;
}

export function writeInPageOrder(editor: Editor): void {
  const componentModel = editor.Components.getType("default").model.prototype as unknown as {
    getAttrToHTML(options?: unknown): Record<string, unknown>;
  };
  if (Object.hasOwn(componentModel, "inPageOrder")) return;
  const libraryAttributes = componentModel.getAttrToHTML;
  Object.assign(componentModel, {
    inPageOrder: true,
    getAttrToHTML(this: Component, options?: unknown) {
      const attributes = libraryAttributes.call(this, options);
      const places = pageOrder.get(this);
      return places ? inPageOrder(attributes, places) : attributes;
    },
  });
}
