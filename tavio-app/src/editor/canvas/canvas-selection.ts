import type { Component, Editor } from "grapesjs";
import { componentWithId } from "./page-elements";
import { elementIdOf, findSourceMapped } from "./source-mapping";

export interface SelectionFollowers {
  // The editor's selected component, for the element overlay.
  onSelected: (component: Component | null) => void;
  onElementSelect: (elementId: string, sourceFile: string, innerHtml: string, element: HTMLElement | null) => void;
}

// A selection settles on the nearest source-mapped element, which is reported
// with its source file; an element outside any is reported without one.
export function followSelection(editor: Editor, followers: SelectionFollowers): void {
  editor.on("component:selected", () => {
    const component = editor.getSelected();
    followers.onSelected(component ?? null);
    if (!component) return;
    const mapped = findSourceMapped(component);
    const own = component.getEl();
    if (mapped && mapped.element !== own) {
      const target = componentWithId(editor, mapped.id);
      if (target) {
        editor.select(target);
        return;
      }
    }
    if (mapped) {
      followers.onElementSelect(mapped.id, mapped.file, mapped.element.innerHTML, mapped.element);
      return;
    }
    const id = elementIdOf(component, own) || component.getId() || "";
    followers.onElementSelect(id, "", own?.innerHTML ?? "", own ?? null);
  });
  editor.on("component:deselected", () => followers.onSelected(editor.getSelected() ?? null));
}
