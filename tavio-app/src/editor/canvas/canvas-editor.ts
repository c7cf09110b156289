import grapesjs, { type Component, type Editor } from "grapesjs";
import { CANVAS_CSS, DEVICES } from "./canvas-style";
import { installDormantMarkup } from "./dormant-markup";
import { dropCaretOnCommit } from "./drop-caret";
import { CANVAS_FRAME_POLICY, INERT_CANVAS_CSS, parseForCanvas } from "./inert-markup";
import { escapeText, parseLean } from "./lean-definitions";
import { leaveHoverToOverlay } from "./library-hover";
import { addClassesQuietly } from "./quiet-classes";
import { readTextStatesAfterFrame } from "./text-action-states";
import { takeTextWithoutLibraryMarks } from "./text-taken-in";
import { dressTextToolbar } from "./text-toolbar";
import { followTypingAfterFrame } from "./typing-after-frame";
import { indexUndoRegistry } from "./undo-registry";
import { idleLibraryPanels } from "../styling/idle-panels";

// The frame's first document: its own policy forbids every script before any
// of the page is put in, whatever the page holds.
const FRAME_CONTENT = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${CANVAS_FRAME_POLICY}"></head><body></body></html>`;

// The canvas's editor in the emptied container, with the canvas's own ways
// of parsing, drawing and editing a page installed. `pageAddress` is the shown
// page's address on the site, which its relative addresses are resolved against.
export function createCanvasEditor(container: HTMLElement, pageAddress: () => string | null): Editor {
  container.innerHTML = "";
  const editor = grapesjs.init({
    container,
    height: "100%",
    width: "auto",
    fromElement: false,
    // Nothing is stored by the library: with its default autosave it would
    // build the whole project's data after every change, to store it nowhere.
    storageManager: { type: "", autosave: false, autoload: false },
    panels: { defaults: [] },
    blockManager: { blocks: [] },
    // Undo steps are edits of the page: a selection is none, or the first
    // undo after a click would only move the selection back.
    undoManager: { trackSelection: false },
    canvasCss: CANVAS_CSS + INERT_CANVAS_CSS,
    // The badge's label goes into the application's document: a name from
    // the page is text there, never markup.
    canvas: { frameContent: FRAME_CONTENT, customBadgeLabel: (component: Component) => escapeText(component.getName()) },
    // Every text of page markup goes through our inert parse, which renames
    // what would run; the library's own check would drop the renamed
    // script addresses, which the saved page gives back.
    parser: { parserHtml: (html: string) => parseForCanvas(html, pageAddress()), optionsHtml: { allowUnsafeAttrValue: true } },
    // Nothing is fetched from a public host: no icon font, no usage report.
    cssIcons: "",
    telemetry: false,
    deviceManager: { devices: DEVICES.map((device) => ({ id: device.name, name: device.name, width: device.width })) },
  });
  indexUndoRegistry(editor);
  parseLean(editor);
  addClassesQuietly(editor);
  installDormantMarkup(editor);
  dressTextToolbar(editor);
  takeTextWithoutLibraryMarks(editor);
  readTextStatesAfterFrame(editor);
  followTypingAfterFrame(editor);
  dropCaretOnCommit(editor);
  leaveHoverToOverlay(editor);
  idleLibraryPanels(editor);
  return editor;
}
