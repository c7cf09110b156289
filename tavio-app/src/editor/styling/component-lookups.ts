import type { Component, Editor } from "grapesjs";
import { isGridClass } from "./grid-classes";

const tagOf = (component: Component) => String(component.get("tagName") ?? "").toLowerCase();

// The editor's class list, else the class attribute as the page has it.
export function classesOf(component: Component): string[] {
  const own = (component.getClasses() as string[] | undefined) ?? [];
  if (own.length) return own;
  const attribute = component.getAttributes().class;
  return typeof attribute === "string" ? attribute.split(" ").map((name) => name.trim()).filter(Boolean) : [];
}

function selfOrAncestor(component: Component, test: (candidate: Component) => boolean): Component | null {
  for (let at: Component | undefined = component; at; at = at.parent()) {
    if (test(at)) return at;
  }
  return null;
}

export function gridContainerOf(component: Component): Component | null {
  return selfOrAncestor(component, (candidate) => classesOf(candidate).some(isGridClass));
}

export function linkOf(component: Component): Component | null {
  return selfOrAncestor(component, (candidate) => tagOf(candidate) === "a");
}

export function isImageFrame(component: Component): boolean {
  return "data-image-frame" in component.getAttributes() || classesOf(component).includes("image-frame");
}

export function isImage(component: Component): boolean {
  return tagOf(component) === "img";
}

export function imageFrameOf(component: Component | null): Component | null {
  if (!component || !isImage(component)) return null;
  const parent = component.parent();
  return parent && isImageFrame(parent) ? parent : null;
}

// The component drawn as this canvas element: by its id, its editor identifier,
// then the nearest ancestor whose id names a component.
export function componentOfElement(editor: Editor, element: Element): Component | null {
  const byId = (id: string | null) => (id ? editor.Components.getById(id) ?? null : null);
  const own = byId(element.id) ?? byId(element.getAttribute("data-gjs-id"));
  if (own) return own;
  for (let at = element.parentElement; at; at = at.parentElement) {
    const found = byId(at.id);
    if (found) return found;
  }
  return null;
}

// Adds one child at the index and answers it (the collection answers a list for a list only).
export function addChildAt(parent: Component, child: Component | Record<string, unknown>, at: number): Component {
  const added = parent.components().add(child as Component, { at }) as unknown as Component | Component[];
  return Array.isArray(added) ? added[0] : added;
}
