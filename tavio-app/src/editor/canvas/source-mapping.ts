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
  if (!wrapper) return [];
  const chunks: Chunk[] = [];
  // A search of the drawn page by attribute, not a walk over every component.
  for (const component of wrapper.find(`[data-source-file="${CSS.escape(file)}"][data-source-start]`)) {
    const attributes = component.getAttributes() as Record<string, unknown>;
    if (attributes["data-source-file"] !== file || attributes["data-source-start"] === undefined) continue;
    const id = elementIdOf(component, component.getEl());
    if (!id) continue;
    const end = attributes["data-source-end"];
    chunks.push({
      id,
      start: Number.parseInt(String(attributes["data-source-start"]), 10),
      end: end === undefined ? 0 : Number.parseInt(String(end), 10),
    });
  }
  return chunks.sort((a, b) => a.start - b.start);
}
