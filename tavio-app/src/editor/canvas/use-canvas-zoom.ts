import type { Editor } from "grapesjs";
import { useEffect, useMemo, useState } from "react";
import type { CanvasCallbacks } from "./canvas-interface";
import { zoomedIn, zoomedOut } from "./canvas-style";

// The frame is scaled from its top left corner and enlarged in inverse
// proportion, so that it keeps filling the canvas.
function applyZoom(editor: Editor, percent: number): void {
  const scale = percent / 100;
  const inverse = scale === 0 ? 1 : 1 / scale;
  const frame = editor.Canvas.getFrameEl();
  if (frame) {
    Object.assign(frame.style, {
      transform: `scale(${scale})`,
      transformOrigin: "0 0",
      width: `${inverse * 100}%`,
      height: `${inverse * 100}%`,
      position: "relative",
      top: "0",
      left: "0",
      display: "block",
      margin: "0",
      border: "0",
      transition: "none",
    });
    const doc = frame.contentDocument;
    if (doc?.documentElement) Object.assign(doc.documentElement.style, { zoom: "", transition: "none" });
    if (doc?.body) Object.assign(doc.body.style, { zoom: "", transition: "none", transform: "none", transformOrigin: "" });
  }
  editor.refresh();
}

// The canvas's zoom: a change is stored at once and applied, like the zoom
// as it stands, shortly after a page is shown.
export function useCanvasZoom(editorRef: { readonly current: Editor | null }, pageShown: boolean, callbacks: CanvasCallbacks) {
  const [zoom, setZoom] = useState(100);

  useEffect(() => {
    if (!pageShown) return;
    const timer = window.setTimeout(() => {
      const editor = editorRef.current;
      if (!editor) return;
      applyZoom(editor, zoom);
      callbacks.current.onZoomChange?.(zoom);
    }, 50);
    return () => window.clearTimeout(timer);
  }, [pageShown, zoom, editorRef, callbacks]);

  return useMemo(
    () => ({
      zoomIn: () => setZoom(zoomedIn),
      zoomOut: () => setZoom(zoomedOut),
      resetZoom: () => setZoom(100),
    }),
    [],
  );
}
