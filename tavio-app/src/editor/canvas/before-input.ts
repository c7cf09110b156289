import type { Editor } from "grapesjs";

// The inputs that act on what the page shows: a key, a press of the pointer.
const INPUTS = ["keydown", "mousedown", "pointerdown"];

// Runs `flush` when the next input reaches the window or the canvas frame,
// before any handler of theirs, for as long as the editor lives: work held
// back until after a frame is then done before an input that may need it.
export function flushBeforeInput(editor: Editor, flush: () => void): void {
  const views = new Set<Window>();
  const listen = () => {
    for (const view of [window, editor.Canvas.getWindow()]) {
      if (!view || views.has(view)) continue;
      views.add(view);
      for (const type of INPUTS) view.addEventListener(type, flush, true);
    }
  };
  listen();
  editor.on("load", listen);
  editor.once("destroy", () => {
    for (const view of views) for (const type of INPUTS) view.removeEventListener(type, flush, true);
    views.clear();
  });
}
