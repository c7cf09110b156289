import type { Editor } from "grapesjs";
import { batchAfterFrame, type FrameBatch } from "./after-frame";

// The inputs that act on what the page shows: a key, a press of the pointer.
const INPUTS = ["keydown", "mousedown", "pointerdown"];

// Runs `flush` when the next input reaches one of `views`, before any
// handler of theirs; answers the function that stops listening.
export function flushOnInputIn(views: readonly Window[], flush: () => void): () => void {
  for (const view of views) for (const type of INPUTS) view.addEventListener(type, flush, true);
  return () => {
    for (const view of views) for (const type of INPUTS) view.removeEventListener(type, flush, true);
  };
}

// Runs `flush` when the next input reaches the window or the canvas frame,
// for as long as the editor lives: work held back until after a frame is then
// done before an input that may need it.
export function flushBeforeInput(editor: Editor, flush: () => void): void {
  const views = new Set<Window>();
  const stops: (() => void)[] = [];
  const listen = () => {
    for (const view of [window, editor.Canvas.getWindow()]) {
      if (!view || views.has(view)) continue;
      views.add(view);
      stops.push(flushOnInputIn([view], flush));
    }
  };
  listen();
  editor.on("load", listen);
  editor.once("destroy", () => {
    stops.forEach((stop) => stop());
    views.clear();
  });
}

// A batch handed over after the frame, or before the next input when that
// comes sooner, for as long as the editor lives.
export function batchUntilInput<T>(editor: Editor, deliver: (values: Map<string, T>) => void): FrameBatch<T> {
  const batch = batchAfterFrame(deliver);
  flushBeforeInput(editor, batch.flush);
  editor.once("destroy", batch.cancel);
  return batch;
}
