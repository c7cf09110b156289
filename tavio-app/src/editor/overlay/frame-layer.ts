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

// Runs `read` in the next animation frame of the frame's window, and again
// after each change that can move an element: of the document, of its style
// sheets, fonts and images, of a size, a scroll, a transition or the pointer's
// place (hover styles), at most once a frame, until the caller stops it or
// `read` returns false. A still page asks the frame for no frame at all, so
// typing in a long page is not slowed by a redraw of it every frame.
export function followLayout(view: Window, read: () => boolean | void): () => void {
  const doc = view.document;
  let handle = 0;
  let stopped = false;
  const tick = () => {
    handle = 0;
    if (!stopped && read() === false) stop();
  };
  const schedule = () => {
    if (!stopped && !handle) handle = view.requestAnimationFrame(tick);
  };
  const mutations = new MutationObserver(schedule);
  mutations.observe(doc, { subtree: true, childList: true, attributes: true, characterData: true });
  const sizes = new ResizeObserver(schedule);
  sizes.observe(doc.documentElement);
  const events = ["scroll", "load", "transitionend", "animationend", "pointerover", "pointerout"];
  events.forEach((type) => doc.addEventListener(type, schedule, true));
  view.addEventListener("resize", schedule);
  doc.fonts?.addEventListener("loadingdone", schedule);
  const stop = () => {
    stopped = true;
    view.cancelAnimationFrame(handle);
    mutations.disconnect();
    sizes.disconnect();
    events.forEach((type) => doc.removeEventListener(type, schedule, true));
    view.removeEventListener("resize", schedule);
    doc.fonts?.removeEventListener("loadingdone", schedule);
  };
  schedule();
  return stop;
}
