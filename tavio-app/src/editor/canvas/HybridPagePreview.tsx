import grapesjs, { type Component, type Editor } from "grapesjs";
import "grapesjs/dist/css/grapes.min.css";
import { AlertCircle, LoaderCircle } from "lucide-react";
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import { errorText } from "../../bridge/bridge";
import { checkAuth, getApiBaseUrl, getSitePage } from "../../bridge/commands";
import type { Chunk } from "../source/chunk-tracker";
import { ElementOverlay } from "../overlay/ElementOverlay";
import { FrameTailwind } from "./frame-tailwind";
import { CANVAS_FRAME_POLICY, HeldParts, INERT_CANVAS_CSS, parseForCanvas } from "./inert-markup";
import { CANVAS_CSS, DEVICES, deviceForKey, zoomedIn, zoomedOut, type DeviceKey } from "./canvas-style";
import { addStylesheetLink, familyLink, fontLinkFor } from "./page-fonts";
import { PageDrafts, type DirtyPage } from "./page-drafts";
import { pagePathForFolder, splitPage } from "./page-parts";
import { pageAddressOnSite, withOwnImageAddresses } from "./image-addresses";
import { chunksForSourceFile, elementIdOf, findSourceMapped } from "./source-mapping";
import { escapeText, parseLean, replaceChildren } from "./lean-definitions";
import { addClassesQuietly } from "./quiet-classes";
import { dormantPage, installDormantMarkup, isWaking, wakeOnPointer } from "./dormant-markup";
import { dressTextToolbar } from "./text-toolbar";
import { readTextStatesAfterFrame } from "./text-action-states";
import { dropCaretOnCommit } from "./drop-caret";
import { holdLinks } from "./inert-links";
import { idleLibraryPanels } from "../styling/idle-panels";
import { indexUndoRegistry } from "./undo-registry";
import { readTailwindConfig } from "./tailwind-config";
import { themeCssFromConfig } from "./tailwind-theme";

export type { DirtyPage };

export interface CanvasHandle {
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  setDevice(device: string): void;
  getDevice(): DeviceKey;
  loadFont(family: string): void;
  getChunksForSourceFile(file: string): Chunk[];
  getDirtyHtmlPages(): DirtyPage[];
  markHtmlBuffersSaved(paths: string[]): void;
  resetHtmlBuffers(): void;
  getEditor(): Editor | null;
}

export interface HybridPagePreviewProps {
  selectedFolder: string | null;
  onElementSelect?: (elementId: string, sourceFile: string, innerHtml: string, element: HTMLElement | null) => void;
  onElementEdit?: (elementId: string, innerHtml: string) => void;
  onEditorRef?: (editor: Editor | null) => void;
  onZoomChange?: (percent: number) => void;
  onHtmlDirtyChange?: (hasDirtyPages: boolean) => void;
  onDeviceChange?: (device: DeviceKey) => void;
}

// The page's own configuration is read as data, never run (the page comes from the service).
function themeCssOf(configText: string | null): string {
  const config = configText ? readTailwindConfig(configText) : null;
  return config ? themeCssFromConfig(config) : "";
}

// The frame's first document: its own policy forbids every script before any
// of the page is put in, whatever the page holds.
const FRAME_CONTENT = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${CANVAS_FRAME_POLICY}"></head><body></body></html>`;

// Where the signed-in account's site lies on the service; none when that
// cannot be told, and the canvas then shows relative addresses unresolved.
async function siteOfAccount(): Promise<((pagePath: string) => string) | null> {
  try {
    const [serviceUrl, user] = await Promise.all([getApiBaseUrl(), checkAuth()]);
    const userId = user?.user_id;
    return userId ? (pagePath) => pageAddressOnSite(serviceUrl, userId, pagePath) : null;
  } catch {
    return null;
  }
}

// GrapesJS marks the frame's body with classes of its own.
const frameBodyClass = (doc: Document | null) =>
  (doc?.body.className ?? "")
    .split(/\s+/)
    .filter((name) => name && !name.startsWith("gjs-"))
    .join(" ");

// Drawn again only when its folder or a callback changes: the canvas follows
// its editor, not the view's state.
export const HybridPagePreview = memo(forwardRef<CanvasHandle, HybridPagePreviewProps>(function HybridPagePreview(
  props,
  ref,
) {
  const { selectedFolder } = props;
  const callbacks = useRef(props);
  callbacks.current = props;

  const containerRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<Editor | null>(null);
  const currentPath = useRef<string | null>(null);
  // The shown page's address on the site, which its relative image addresses are resolved against.
  const pageAddress = useRef<string | null>(null);
  const [site] = useState(siteOfAccount);
  const suppress = useRef(false);
  const completionTimer = useRef<number | undefined>(undefined);
  const zoomRef = useRef(100);
  const deviceRef = useRef<DeviceKey>("desktop");
  // The font links chosen for the current page, which its saved document carries.
  const chosenFonts = useRef(new Set<string>());
  // What the current page as loaded held under the names the canvas renamed.
  const heldParts = useRef(new HeldParts());
  const tailwindRef = useRef<FrameTailwind | null>(null);

  const [reloadCounter, setReloadCounter] = useState(0);
  const [ready, setReady] = useState(false);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [zoom, setZoom] = useState(100);
  const [selected, setSelected] = useState<Component | null>(null);

  const [drafts] = useState(
    () =>
      new PageDrafts(() => {
        const editor = editorRef.current;
        if (!editor) return null;
        // The body's content only: the page's own body element stays in the
        // saved document, and the library's protected styles are not the page's.
        return {
          html: editor.getWrapper()?.getInnerHTML() ?? "",
          css: editor.getCss({ avoidProtected: true }) ?? "",
          bodyClass: frameBodyClass(editor.Canvas.getDocument()),
          fontLinks: [...chosenFonts.current],
          held: heldParts.current,
        };
      }),
  );

  const reportDirty = useCallback(() => {
    callbacks.current.onHtmlDirtyChange?.(drafts.isDirty());
  }, [drafts]);

  const applyZoom = useCallback((percent: number) => {
    const editor = editorRef.current;
    if (!editor) return;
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
    callbacks.current.onZoomChange?.(percent);
  }, []);

  const changeZoom = useCallback(
    (next: number) => {
      zoomRef.current = next;
      setZoom(next);
    },
    [],
  );

  // Editor set-up, once per lifetime of the canvas.
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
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
      parser: { parserHtml: (html: string) => parseForCanvas(html, pageAddress.current), optionsHtml: { allowUnsafeAttrValue: true } },
      // Nothing is fetched from a public host: no icon font, no usage report.
      cssIcons: "",
      telemetry: false,
      deviceManager: { devices: DEVICES.map((device) => ({ id: device.name, name: device.name, width: device.width })) },
    });
    editorRef.current = editor;
    indexUndoRegistry(editor);
    parseLean(editor);
    addClassesQuietly(editor);
    installDormantMarkup(editor);
    dressTextToolbar(editor);
    readTextStatesAfterFrame(editor);
    dropCaretOnCommit(editor);
    idleLibraryPanels(editor);

    // An edit made while a button is held in the canvas (a drag) is shown as
    // unsaved once it is let go: the bar that then shows Save may grow and
    // move the canvas under the pointer.
    let pressed = false;
    let reportOnRelease = false;
    const release = () => {
      pressed = false;
      if (reportOnRelease) reportDirty();
      reportOnRelease = false;
    };
    window.addEventListener("mouseup", release, true);

    // Pages go in only once the frame's own document exists.
    editor.on("load", () => {
      const doc = editor.Canvas.getDocument();
      if (!doc) return;
      setReady(true);
      callbacks.current.onEditorRef?.(editor);
      editor.setDevice("Desktop");
      tailwindRef.current?.stop();
      tailwindRef.current = new FrameTailwind(doc);
      holdLinks(doc);
      doc.addEventListener("mousedown", () => (pressed = true), true);
      wakeOnPointer(doc);
      doc.defaultView?.addEventListener("mouseup", release, true);
    });

    // An edit marks the page; it is serialised when it is saved or left.
    const markEdited = () => {
      if (suppress.current || isWaking()) return;
      const clean = !drafts.isDirty();
      drafts.markEdited();
      if (clean && pressed) reportOnRelease = true;
      else if (clean) reportDirty();
    };
    // Read once the change is whole: an edit of text in place ends by emptying
    // the element before its new children go in, in the same task.
    editor.on("component:update", (component: Component) => {
      if (isWaking()) return;
      queueMicrotask(() => {
        const mapped = findSourceMapped(component);
        if (mapped) callbacks.current.onElementEdit?.(mapped.id, withOwnImageAddresses(mapped.element.innerHTML));
      });
    });
    // The library's own signal of a change of the page (selection, typing
    // not yet taken in and other passing states give none), and replaced
    // children and style rules, which come without it.
    editor.on("updateBefore component:add component:remove component:styleUpdate", markEdited);

    editor.on("component:selected", () => {
      const component = editor.getSelected();
      setSelected(component ?? null);
      if (!component) return;
      const mapped = findSourceMapped(component);
      const own = component.getEl();
      if (mapped && mapped.element !== own) {
        const target = editor.getWrapper()?.find(`#${CSS.escape(mapped.id)}`)[0];
        if (target) {
          editor.select(target);
          return;
        }
      }
      if (mapped) {
        callbacks.current.onElementSelect?.(mapped.id, mapped.file, mapped.element.innerHTML ?? "", mapped.element);
        return;
      }
      const id = elementIdOf(component, own) || component.getId() || "";
      callbacks.current.onElementSelect?.(id, "", own?.innerHTML ?? "", own ?? null);
    });
    editor.on("component:deselected", () => setSelected(editor.getSelected() ?? null));

    return () => {
      window.removeEventListener("mouseup", release, true);
      window.clearTimeout(completionTimer.current);
      tailwindRef.current?.stop();
      tailwindRef.current = null;
      editor.destroy();
      editorRef.current = null;
      setReady(false);
      callbacks.current.onEditorRef?.(null);
    };
  }, [drafts, reportDirty]);

  // Window messages from the application's own window that act on one
  // element of the page. The canvas frame shares our origin: its messages,
  // and those of frames inside it, come from another window.
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== window.location.origin || event.source !== window) return;
      const data = event.data as { type?: string; elementId?: string; html?: string } | null;
      const editor = editorRef.current;
      if (!editor || !data?.elementId) return;
      const component = editor.getWrapper()?.find(`#${CSS.escape(data.elementId)}`)[0];
      if (!component) return;
      if (data.type === "highlight-element") {
        editor.select(component);
        component.getEl()?.scrollIntoView({ behavior: "smooth", block: "center" });
      } else if (data.type === "update-element" && typeof data.html === "string") {
        replaceChildren(component, data.html);
      } else if (data.type === "element-deleted") {
        component.addStyle({ opacity: "0.3", "text-decoration": "line-through", "pointer-events": "none" });
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);

  // Loading the page of the selected folder.
  useEffect(() => {
    const editor = editorRef.current;
    if (!ready || !editor) return;
    window.clearTimeout(completionTimer.current);
    const path = pagePathForFolder(selectedFolder);
    if (path === currentPath.current) return;
    setLoading(true);
    setLoadError(null);
    void (async () => {
      try {
        const buffered = drafts.draft(path);
        const [text, siteAddress] = await Promise.all([buffered ?? getSitePage(path), site]);
        if (editorRef.current !== editor) return;
        // Serialises what the leaving page's edits made of it, while its model is still there.
        drafts.show(path, text, buffered === undefined);
        const parts = splitPage(text);
        const doc = editor.Canvas.getDocument();
        if (!doc) return;

        tailwindRef.current?.setTheme(themeCssOf(parts.tailwindConfig));
        suppress.current = true;
        // The selection belongs to the page that is leaving.
        editor.select([]);
        editor.DomComponents.clear();
        editor.CssComposer.clear();
        // Styles first: setting them afterwards would drop the rules made from inline styles.
        if (parts.pageStyles) editor.setStyle(parts.pageStyles);
        heldParts.current = new HeldParts();
        pageAddress.current = siteAddress?.(path) ?? null;
        editor.setComponents(dormantPage(parts.bodyContent, heldParts.current, pageAddress.current));
        doc.body.className = parts.bodyClass ?? "";
        editor.refresh();
        currentPath.current = path;
        chosenFonts.current.clear();
        completionTimer.current = window.setTimeout(() => {
          suppress.current = false;
          setLoading(false);
          reportDirty();
        }, 0);

        parts.fontLinks.forEach((href) => addStylesheetLink(doc, href));
      } catch (failure) {
        setLoadError(errorText(failure));
        setLoading(false);
      }
    })();
  }, [ready, selectedFolder, reloadCounter, drafts, reportDirty, site]);

  // The zoom is applied again shortly after a page is shown and after every change.
  useEffect(() => {
    if (!ready || loading) return;
    const timer = window.setTimeout(() => applyZoom(zoom), 50);
    return () => window.clearTimeout(timer);
  }, [ready, loading, zoom, applyZoom]);

  useImperativeHandle(
    ref,
    (): CanvasHandle => ({
      zoomIn: () => changeZoom(zoomedIn(zoomRef.current)),
      zoomOut: () => changeZoom(zoomedOut(zoomRef.current)),
      resetZoom: () => changeZoom(100),
      setDevice: (key) => {
        const editor = editorRef.current;
        if (!editor) return;
        const device = deviceForKey(key);
        editor.setDevice(device.name);
        deviceRef.current = device.key;
        callbacks.current.onDeviceChange?.(device.key);
      },
      getDevice: () => deviceRef.current,
      loadFont: (family) => {
        const doc = editorRef.current?.Canvas.getDocument();
        if (!doc) return;
        let href = familyLink(doc, family);
        if (!href) {
          href = fontLinkFor(family);
          addStylesheetLink(doc, href);
        }
        chosenFonts.current.add(href);
      },
      getChunksForSourceFile: (file) => chunksForSourceFile(editorRef.current?.getWrapper() ?? undefined, file),
      getDirtyHtmlPages: () => {
        const pages = drafts.all();
        // An edit that left the page as it was is no longer shown as unsaved.
        reportDirty();
        return pages;
      },
      markHtmlBuffersSaved: (paths) => {
        drafts.saved(paths);
        reportDirty();
      },
      resetHtmlBuffers: () => {
        drafts.clear();
        currentPath.current = null;
        setReloadCounter((count) => count + 1);
        reportDirty();
      },
      getEditor: () => editorRef.current,
    }),
    [changeZoom, drafts, reportDirty],
  );

  const editor = editorRef.current;
  return (
    <div className="relative h-full w-full overflow-hidden bg-surface-canvas" data-testid="page-canvas">
      <div ref={containerRef} className="h-full w-full" />
      {ready && editor && <ElementOverlay editor={editor} selectedComponent={selected} />}
      {loadError !== null && (
        <div
          className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-3 bg-surface-canvas text-text-muted"
          data-testid="canvas-message"
        >
          <AlertCircle className="h-8 w-8" />
          <p className="text-sm">No page for this folder</p>
        </div>
      )}
      {loading && loadError === null && (
        <div className="absolute inset-0 z-10 flex items-center justify-center bg-white/80">
          <LoaderCircle className="h-8 w-8 animate-spin text-text-muted" />
        </div>
      )}
    </div>
  );
}));
