import type { Editor, ToHTMLOptions } from "grapesjs";
import { HeldParts } from "./inert-markup";
import { RunMarks } from "./run-marks";
import type { EditorExport } from "./serialize-page";

// What the canvas knows of the page it shows.
export interface ShownPage {
  path: string | null;
  // Its address on the site, which its relative image addresses are resolved against.
  address: string | null;
  // What the page as loaded held under the names the canvas renamed.
  held: HeldParts;
  // The font links chosen for the page, which its saved document carries.
  fonts: Set<string>;
  // While the page is being put in, the editor's events are none of the user's.
  puttingIn: boolean;
}

export const noPageShown = (): ShownPage => ({
  path: null,
  address: null,
  held: new HeldParts(),
  fonts: new Set(),
  puttingIn: false,
});

// GrapesJS marks the frame's body with classes of its own.
const frameBodyClass = (doc: Document | null) =>
  (doc?.body.className ?? "")
    .split(/\s+/)
    .filter((name) => name && !name.startsWith("gjs-"))
    .join(" ");

// The body's content only: the page's own body element stays in the saved
// document, and the library's protected styles are not the page's.
export function exportShown(editor: Editor, shown: ShownPage): EditorExport {
  const runMarks = new RunMarks();
  return {
    html: editor.getWrapper()?.getInnerHTML({ runMarks } as ToHTMLOptions) ?? "",
    runMarks,
    // After the markup: the style export reads the names of what it left under marks.
    css: editor.getCss({ avoidProtected: true, runMarks } as never) ?? "",
    bodyClass: frameBodyClass(editor.Canvas.getDocument()),
    fontLinks: [...shown.fonts],
    held: shown.held,
  };
}
