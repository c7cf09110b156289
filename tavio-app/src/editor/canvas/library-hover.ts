import type { Editor } from "grapesjs";

// The overlay draws the hover box from the element under the pointer, and the
// library's own hover chrome is hidden. The library's hover would still mark
// each element the pointer passes and measure it for that hidden chrome,
// which forces a layout of the whole page in every pass over a long one.
export function leaveHoverToOverlay(editor: Editor): void {
  editor.on("component:hover:before", (_component: unknown, options: { abort?: boolean }) => {
    options.abort = true;
  });
}
