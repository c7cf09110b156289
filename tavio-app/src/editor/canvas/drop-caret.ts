import type { Editor } from "grapesjs";

// Text edited in place is taken in by replacing the element's children, which
// leaves the frame's caret on nodes that are gone. The browser then walks the
// page for a place to put it on its next layout: on a long page that is the
// whole page, once for the press and once for the release of the click that
// ended the editing. Nothing is edited there any more, so the caret goes.
export function dropCaretOnCommit(editor: Editor): void {
  editor.on("rte:disable", (view: { el?: HTMLElement } | undefined) => {
    view?.el?.ownerDocument.getSelection()?.removeAllRanges();
  });
}
