import type { Component, Editor } from "grapesjs";

// The component of the page element whose id is `id`. The search finds the
// parts of the page not woken yet too, and wakes what it finds.
export function componentWithId(editor: Editor, id: string): Component | null {
  return editor.getWrapper()?.find(`#${CSS.escape(id)}`)[0] ?? null;
}

// Selects the component and scrolls its element into the middle of the canvas.
export function revealComponent(editor: Editor, component: Component): void {
  editor.select(component);
  component.getEl()?.scrollIntoView({ behavior: "smooth", block: "center" });
}

// Marks an element whose source was deleted: it stays in the canvas, faded and struck through.
export function showAsDeleted(component: Component): void {
  component.addStyle({ opacity: "0.3", "text-decoration": "line-through", "pointer-events": "none" });
}
