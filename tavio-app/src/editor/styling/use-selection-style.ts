import type { Component, Editor } from "grapesjs";
import { useCallback, useMemo, useRef, useState } from "react";
import { INITIAL_SNAPSHOT, NO_LINK, keepUnchanged, readSnapshot, type SelectionSnapshot } from "./selection-snapshot";
import { styleHandlers } from "./style-handlers";
import { watchCanvasStyles } from "./watch-canvas-styles";

const SNAPSHOT_EVENTS = "component:selected component:styleUpdate component:update";

// Whether the component still hangs under the editor's page.
function isAttached(component: Component, editor: Editor): boolean {
  const wrapper = editor.getWrapper();
  for (let node: Component | undefined = component; node; node = node.parent()) {
    if (node === wrapper) return true;
  }
  return false;
}

// The snapshot of the canvas selection that the style toolbar shows, and the
// handlers that carry the toolbar's actions into the page through the editor.
export function useSelectionStyle(loadFont: (family: string) => void, readLater: (read: () => void) => void) {
  const [snapshot, setSnapshot] = useState<SelectionSnapshot>(INITIAL_SNAPSHOT);
  const current = useRef(snapshot);
  current.current = snapshot;
  const editorRef = useRef<Editor | null>(null);
  const linkTarget = useRef<Component | null>(null);
  const stopWatching = useRef<() => void>(() => {});
  const fontLoader = useRef(loadFont);
  fontLoader.current = loadFont;

  const update = useCallback((change: (previous: SelectionSnapshot) => SelectionSnapshot) => {
    const next = keepUnchanged(current.current, change(current.current));
    if (next === current.current) return;
    current.current = next;
    setSnapshot(next);
  }, []);

  const refresh = useCallback(() => {
    const selected = editorRef.current?.getSelected() ?? null;
    if (!selected) {
      // Edits while nothing is selected (a page going in) change nothing here.
      if (current.current.selected) update((previous) => ({ ...previous, selected: null }));
      return;
    }
    const read = readSnapshot(current.current, selected);
    linkTarget.current = read.link;
    update(() => read.snapshot);
  }, [update]);

  const clearSelection = useCallback(() => {
    linkTarget.current = null;
    update((previous) => ({ ...previous, selected: null, linkSettings: NO_LINK }));
  }, [update]);

  // An edit raises many events in one go (a text taken in raises one per new
  // child), and a new selection first deselects the old one: the snapshot is
  // read once they are all in, so the toolbar is drawn once, for the outcome.
  // `readLater` runs the latest read it was given once, when its owner says.
  const pending = useRef({ queued: false, deselected: false });
  const readLaterRef = useRef(readLater);
  readLaterRef.current = readLater;
  const settle = useCallback(() => {
    if (pending.current.queued) return;
    pending.current.queued = true;
    readLaterRef.current(() => {
      const { deselected } = pending.current;
      pending.current = { queued: false, deselected: false };
      if (deselected) clearSelection();
      refresh();
    });
  }, [refresh, clearSelection]);
  const deselect = useCallback(() => {
    pending.current.deselected = true;
    settle();
  }, [settle]);

  // A selected element that left the page (another page put in, an ancestor
  // removed) takes the toolbar with it; a moved one is back in place by then.
  const dropIfDetached = useCallback(() => {
    window.setTimeout(() => {
      const editor = editorRef.current;
      const selected = current.current.selected;
      if (!editor || !selected || isAttached(selected, editor)) return;
      editor.select([]);
      clearSelection();
    }, 0);
  }, [clearSelection]);

  const attach = useCallback(
    (editor: Editor | null) => {
      const previous = editorRef.current;
      if (previous && previous !== editor) {
        previous.off(SNAPSHOT_EVENTS, settle);
        previous.off("component:deselected", deselect);
        previous.off("component:remove", dropIfDetached);
        stopWatching.current();
      }
      editorRef.current = editor;
      if (!editor) return clearSelection();
      if (previous === editor) return;
      editor.on(SNAPSHOT_EVENTS, settle);
      editor.on("component:deselected", deselect);
      editor.on("component:remove", dropIfDetached);
      stopWatching.current = watchCanvasStyles(editor, refresh);
    },
    [refresh, settle, deselect, clearSelection, dropIfDetached],
  );

  const handlers = useMemo(
    () =>
      styleHandlers({
        snapshot: () => current.current,
        editor: () => editorRef.current,
        link: () => linkTarget.current,
        update,
        loadFont: (family) => fontLoader.current(family),
      }),
    [update],
  );

  return { snapshot, attach, handlers };
}
