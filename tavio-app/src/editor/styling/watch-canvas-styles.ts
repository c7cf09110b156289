import type { Editor } from "grapesjs";

const touchesStyles = (record: MutationRecord) =>
  [record.target, ...record.addedNodes, ...record.removedNodes].some(
    (node) => node.nodeName === "STYLE" || node.nodeName === "LINK" || node.parentNode?.nodeName === "STYLE",
  );

// Calls `onChange` once per frame in which the canvas's style sheets changed
// (the compiler's output arriving, a font's sheet) or its window was resized
// (a device or zoom change, a panel opening): computed values differ then.
export function watchCanvasStyles(editor: Editor, onChange: () => void): () => void {
  const doc = editor.Canvas.getDocument();
  const view = doc?.defaultView;
  if (!doc || !view) return () => {};
  let frame = 0;
  const schedule = () => {
    if (!frame) frame = view.requestAnimationFrame(() => ((frame = 0), onChange()));
  };
  const observer = new MutationObserver((records) => {
    if (records.some(touchesStyles)) schedule();
  });
  observer.observe(doc.documentElement, { childList: true, subtree: true, characterData: true });
  view.addEventListener("resize", schedule);
  return () => {
    observer.disconnect();
    view.removeEventListener("resize", schedule);
    if (frame) view.cancelAnimationFrame(frame);
  };
}
