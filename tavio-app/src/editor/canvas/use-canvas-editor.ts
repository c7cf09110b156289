import type { Component, Editor } from "grapesjs";
import { useEffect, useRef, useState, type MutableRefObject, type RefObject } from "react";
import { flushSync } from "react-dom";
import type { CanvasCallbacks } from "./canvas-interface";
import { createCanvasEditor } from "./canvas-editor";
import { followSelection } from "./canvas-selection";
import { wakeOnPointer } from "./dormant-markup";
import { recordEdits } from "./edit-recording";
import { FrameTailwind } from "./frame-tailwind";
import { holdLinks } from "./inert-links";
import type { PageDrafts } from "./page-drafts";
import { deferWhilePressed, type PressDeferral } from "./press-deferral";
import type { ShownPage } from "./shown-page";


// In the frame's own document: links are held, presses followed, and what the
// pointer comes to is woken before the library looks for its component.
// Answers how to stop the waking, which also follows the application's window.
function prepareFrame(doc: Document, presses: PressDeferral): () => void {
  holdLinks(doc);
  presses.watchFrame(doc);
  return wakeOnPointer(doc, window);
}

// The canvas's editor, set up once per lifetime of the canvas: it is ready
// once its frame's document exists, and pages go in only then.
export function useCanvasEditor(
  container: RefObject<HTMLElement>,
  editorRef: MutableRefObject<Editor | null>,
  callbacks: CanvasCallbacks,
  shown: ShownPage,
  drafts: PageDrafts,
  reportDirty: () => void,
) {
  const tailwindRef = useRef<FrameTailwind | null>(null);
  const [ready, setReady] = useState(false);
  const [selected, setSelected] = useState<Component | null>(null);

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const editor = createCanvasEditor(element, () => shown.address);
    editorRef.current = editor;
    // The edit is reported from the canvas's own input, which the view would
    // draw only in a later frame: "Save Changes" shows in the frame of the click.
    const presses = deferWhilePressed(() => flushSync(reportDirty));
    let stopWaking = () => {};

    const frameLoaded = () => {
      const doc = editor.Canvas.getDocument();
      if (!doc) return;
      setReady(true);
      callbacks.current.onEditorRef?.(editor);
      editor.setDevice("Desktop");
      tailwindRef.current?.stop();
      tailwindRef.current = new FrameTailwind(doc);
      stopWaking();
      stopWaking = prepareFrame(doc, presses);
    };
    editor.on("load", frameLoaded);

    recordEdits(editor, {
      drafts,
      isPuttingIn: () => shown.puttingIn,
      onFirstEdit: presses.report,
      onElementEdit: (id, html) => callbacks.current.onElementEdit?.(id, html),
    });
    followSelection(editor, {
      onSelected: setSelected,
      onElementSelect: (id, file, html, own) => callbacks.current.onElementSelect?.(id, file, html, own),
    });

    return function tearDown() {
      presses.stop();
      stopWaking();
      tailwindRef.current?.stop();
      tailwindRef.current = null;
      editor.destroy();
      editorRef.current = null;
      setReady(false);
      callbacks.current.onEditorRef?.(null);
    };
  }, [container, editorRef, callbacks, shown, drafts, reportDirty]);

  return { tailwindRef, ready, selected };
}
