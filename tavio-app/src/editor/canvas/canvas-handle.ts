import type { Editor } from "grapesjs";
import type { CanvasCallbacks, CanvasHandle } from "./canvas-interface";
import { deviceForKey, type DeviceKey } from "./canvas-style";
import type { PageDrafts } from "./page-drafts";
import { linkFamily } from "./page-fonts";
import type { ShownPage } from "./shown-page";
import { chunksForSourceFile } from "./source-mapping";

export interface CanvasParts {
  editorRef: { readonly current: Editor | null };
  callbacks: CanvasCallbacks;
  device: { current: DeviceKey };
  shown: ShownPage;
  drafts: PageDrafts;
  reportDirty: () => void;
  zoom: Pick<CanvasHandle, "zoomIn" | "zoomOut" | "resetZoom">;
  // Shows the selected folder's page again.
  reload: () => void;
}

// The operations the view calls on the canvas.
export function canvasHandle(parts: CanvasParts): CanvasHandle {
  const { editorRef, callbacks, device, shown, drafts, reportDirty } = parts;
  return {
    ...parts.zoom,
    setDevice: (key) => {
      const editor = editorRef.current;
      if (!editor) return;
      const chosen = deviceForKey(key);
      editor.setDevice(chosen.name);
      device.current = chosen.key;
      callbacks.current.onDeviceChange?.(chosen.key);
    },
    getDevice: () => device.current,
    loadFont: (family) => {
      const doc = editorRef.current?.Canvas.getDocument();
      if (doc) shown.fonts.add(linkFamily(doc, family));
    },
    getChunksForSourceFile: (file) => chunksForSourceFile(editorRef.current?.getWrapper() ?? undefined, file),
    getDirtyHtmlPages: () => {
      const pages = drafts.all();
      // An edit that left the page as it was is no longer shown as unsaved.
      reportDirty();
      return pages;
    },
    getHeldHtmlPage: (path) => drafts.heldText(path),
    markHtmlBuffersSaved: (paths) => {
      drafts.saved(paths);
      reportDirty();
    },
    resetHtmlBuffers: () => {
      drafts.clear();
      shown.path = null;
      parts.reload();
      reportDirty();
    },
    getEditor: () => editorRef.current,
  };
}
