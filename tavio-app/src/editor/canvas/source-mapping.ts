import type { Component } from "grapesjs";
import type { Chunk } from "../source/chunk-tracker";

// A page element generated from a stretch of a source file.
export interface SourceMapped {
  id: string;
  file: string;
  element: HTMLElement;
  component: Component;
}

function sourceAttribute(component: Component, element: HTMLElement, name: string): string | null {
  const attributes = component.getAttributes() as Record<string, unknown>;
  const value = attributes[name];
  if (typeof value === "string") return value;
  return element.getAttribute(name);
}

export function elementIdOf(component: Component, element: HTMLElement | undefined): string {
  const attributes = component.getAttributes() as Record<string, unknown>;
  if (typeof attributes.id === "string" && attributes.id) return attributes.id;
  return element?.id ?? "";
}

// The nearest source-mapped element, from the component up through its parents.
export function findSourceMapped(start: Component | undefined): SourceMapped | null {
  for (let component = start; component; component = component.parent()) {
    const element = component.getEl();
    if (!element) continue;
    const file = sourceAttribute(component, element, "data-source-file");
    const begin = sourceAttribute(component, element, "data-source-start");
    const id = elementIdOf(component, element);
    if (file !== null && begin !== null && id) return { id, file, element, component };
  }
  return null;
}

export function chunksForSourceFile(wrapper: Component | undefined, file: string): Chunk[] {
  const root = wrapper?.getEl();
  if (!root) return [];
  const chunks: Chunk[] = [];
  // A search of the drawn page by attribute, not a walk over every
  // component; the drawn elements carry their components' attributes, and
  // the parts of the page not woken yet are read as they are drawn.
  for (const element of Array.from(root.querySelectorAll(`[data-source-file="${CSS.escape(file)}"][data-source-start]`))) {
    if (!element.id) continue;
    const end = element.getAttribute("data-source-end");
    chunks.push({
      id: element.id,
      start: Number.parseInt(element.getAttribute("data-source-start") ?? "", 10),
      end: end === null ? 0 : Number.parseInt(end, 10),
    });
  }
  return chunks.sort((a, b) => a.start - b.start);
}
