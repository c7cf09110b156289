import type { Component, Editor } from "grapesjs";
import { isWaking } from "./dormant-markup";
import { ownMarkupOf } from "./image-addresses";
import type { PageDrafts } from "./page-drafts";
import { findSourceMapped } from "./source-mapping";

export interface EditRecording {
  drafts: PageDrafts;
  // While a page is being put in, the editor's events are none of the user's.
  isPuttingIn: () => boolean;
  // Called when the shown page turns from clean to edited.
  onFirstEdit: () => void;
  onElementEdit: (elementId: string, innerHtml: string) => void;
}

// Follows the editor's changes of the page: the source-mapped element that
// changed, and the edit that marks the page unsaved.
export function recordEdits(editor: Editor, recording: EditRecording): void {
  const { drafts } = recording;
  // An edit marks the page; it is serialised when it is saved or left.
  const markEdited = () => {
    if (recording.isPuttingIn() || isWaking()) return;
    const clean = !drafts.isDirty();
    drafts.markEdited();
    if (clean) recording.onFirstEdit();
  };
  // Read once the change is whole: an edit of text in place ends by emptying
  // the element before its new children go in, in the same task.
  editor.on("component:update", (component: Component) => {
    if (isWaking()) return;
    queueMicrotask(() => {
      const mapped = findSourceMapped(component);
      if (mapped) recording.onElementEdit(mapped.id, ownMarkupOf(mapped.element));
    });
  });
  // The library's own signal of a change of the page (selection, typing
  // not yet taken in and other passing states give none), and replaced
  // children and style rules, which come without it.
  editor.on("updateBefore component:add component:remove component:styleUpdate", markEdited);
}
