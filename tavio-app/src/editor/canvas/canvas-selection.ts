import type { Component, Editor } from "grapesjs";
import { batchUntilInput } from "./before-input";
import { componentWithId } from "./page-elements";
import { elementIdOf, findSourceMapped } from "./source-mapping";

export interface SelectionFollowers {
  // The editor's selected component, for the element overlay.
  onSelected: (component: Component | null) => void;
  onElementSelect: (elementId: string, sourceFile: string, innerHtml: string, element: HTMLElement | null) => void;
}

// A selection settles on the nearest source-mapped element, which is reported
// with its source file; an element outside any is reported without one. The
// panels that follow it are drawn after the frame the click changes (the
// click that ends an edit in place shows the edit closed first), or before
// the next input when it comes sooner.
export function followSelection(editor: Editor, followers: SelectionFollowers): void {
  const later = batchUntilInput<() => void>(editor, (reports) => reports.forEach((report) => report()));
  const reportSelected = () => {
    const component = editor.getSelected() ?? null;
    later.put("selected", () => followers.onSelected(component));
  };
  const reportElement = (...element: Parameters<SelectionFollowers["onElementSelect"]>) =>
    later.put("element", () => followers.onElementSelect(...element));
  editor.on("component:selected", () => {
    const component = editor.getSelected();
    reportSelected();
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
      reportElement(mapped.id, mapped.file, mapped.element.innerHTML, mapped.element);
      return;
    }
    const id = elementIdOf(component, own) || component.getId() || "";
    reportElement(id, "", own?.innerHTML ?? "", own ?? null);
  });
  editor.on("component:deselected", reportSelected);
}
