import type { Editor } from "grapesjs";
import type { Dispatch } from "react";
import type { FrameBatch } from "./canvas/after-frame";
import type { DeviceKey } from "./canvas/canvas-style";
import type { CanvasHandle } from "./canvas/HybridPagePreview";
import { replaceChildren } from "./canvas/lean-definitions";
import { componentWithId, revealComponent, showAsDeleted } from "./canvas/page-elements";
import type { VisualEdit } from "./source/SourceEditor";
import type { ViewAction } from "./view-state";

type Ref<T> = { readonly current: T };

// What the canvas reports, carried into the view's state; an edit of the
// canvas reaches the source panel through `visualEdits`.
export function canvasEventsFor(dispatch: Dispatch<ViewAction>, visualEdits: FrameBatch<string>, applyingSource: Ref<string | null>) {
  return {
    onElementSelect: (id: string, file: string) => dispatch({ type: "element-selected", id, file }),
    onElementEdit: (id: string, html: string) => {
      if (applyingSource.current !== id) visualEdits.put(id, html);
    },
    onZoomChange: (percent: number) => dispatch({ type: "zoomed", percent }),
    onDeviceChange: (device: DeviceKey) => dispatch({ type: "device-changed", device }),
    onHtmlDirtyChange: (dirty: boolean) => dispatch({ type: "unsaved-changed", unsaved: dirty }),
  };
}

// What the source panel reads of the canvas, and its edits carried into the page.
export function sourceEventsFor(
  dispatch: Dispatch<ViewAction>,
  editorRef: Ref<Editor | null>,
  canvas: Ref<CanvasHandle | null>,
  applyingSource: { current: string | null },
) {
  const componentById = (id: string) => (editorRef.current ? componentWithId(editorRef.current, id) : null);
  return {
    getChunksForFile: (file: string) => canvas.current?.getChunksForSourceFile(file) ?? [],
    onVisualEditProcessed: (edit: VisualEdit) => dispatch({ type: "visual-edit-taken", edit }),
    onSourceChange: (id: string, html: string) => {
      const component = componentById(id);
      if (!component) return;
      applyingSource.current = id;
      try {
        replaceChildren(component, html);
      } finally {
        // The canvas reports its changes in microtasks queued by the change itself, which run first.
        queueMicrotask(() => (applyingSource.current = null));
      }
    },
    onChunkDeleted: (id: string) => {
      const component = componentById(id);
      if (component) showAsDeleted(component);
    },
    onActiveChunkChange: (id: string) => {
      if (!id) return;
      dispatch({ type: "element-focused", id });
      const editor = editorRef.current;
      const component = editor && componentWithId(editor, id);
      if (component) revealComponent(editor, component);
    },
  };
}
