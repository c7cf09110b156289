import { useLayoutEffect, useState } from "react";

// A full-size layer in the canvas frame's body that lets the pointer through;
// the overlays draw into it, outside the editor's component model, so nothing
// of them reaches the saved page.
export function useFrameLayer(body: HTMLElement | null, zIndex: number, className?: string): HTMLElement | null {
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (!body) return;
    const element = body.ownerDocument.createElement("div");
    if (className) element.className = className;
    Object.assign(element.style, {
      position: "absolute",
      top: "0",
      left: "0",
      width: "100%",
      height: "100%",
      pointerEvents: "none",
      zIndex: String(zIndex),
    });
    body.appendChild(element);
    setLayer(element);
    return () => {
      element.remove();
      setLayer(null);
    };
  }, [body, zIndex, className]);
  return layer;
}

// A style element of the frame's head, created when missing.
export function ensureFrameStyle(doc: Document, id: string, css: string, replace: boolean): void {
  let style = doc.getElementById(id);
  if (!style) {
    style = doc.createElement("style");
    style.id = id;
    doc.head.appendChild(style);
  } else if (!replace) {
    return;
  }
  style.textContent = css;
}

// Runs `read` once per animation frame of the frame's window until the caller stops it.
export function everyFrame(view: Window, read: () => boolean | void): () => void {
  let handle = 0;
  let stopped = false;
  const tick = () => {
    if (stopped) return;
    if (read() === false) return;
    handle = view.requestAnimationFrame(tick);
  };
  handle = view.requestAnimationFrame(tick);
  return () => {
    stopped = true;
    view.cancelAnimationFrame(handle);
  };
}
