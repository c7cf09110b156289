import type { Editor } from "grapesjs";
import "grapesjs/dist/css/grapes.min.css";
import { AlertCircle, LoaderCircle } from "lucide-react";
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import { errorText } from "../../bridge/bridge";
import { checkAuth, getApiBaseUrl, getSitePage } from "../../bridge/commands";
import { ElementOverlay } from "../overlay/ElementOverlay";
import type { CanvasHandle, HybridPagePreviewProps } from "./canvas-interface";
import { deviceForKey, type DeviceKey } from "./canvas-style";
import { dormantPage } from "./dormant-markup";
import { pageAddressOnSite } from "./image-addresses";
import { HeldParts } from "./inert-markup";
import { replaceChildren } from "./lean-definitions";
import { PageDrafts, type DirtyPage } from "./page-drafts";
import { componentWithId, revealComponent, showAsDeleted } from "./page-elements";
import { addStylesheetLink, familyLink, fontLinkFor } from "./page-fonts";
import { pagePathForFolder, splitPage } from "./page-parts";
import { exportShown, noPageShown } from "./shown-page";
import { chunksForSourceFile } from "./source-mapping";
import { readTailwindConfig } from "./tailwind-config";
import { themeCssFromConfig } from "./tailwind-theme";
import { useCanvasEditor } from "./use-canvas-editor";
import { useCanvasZoom } from "./use-canvas-zoom";

export type { CanvasHandle, DirtyPage, HybridPagePreviewProps };

// The page's own configuration is read as data, never run (the page comes from the service).
function themeCssOf(configText: string | null): string {
  const config = configText ? readTailwindConfig(configText) : null;
  return config ? themeCssFromConfig(config) : "";
}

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
  const [shown] = useState(noPageShown);
  const [site] = useState(siteOfAccount);
  const completionTimer = useRef<number | undefined>(undefined);
  const deviceRef = useRef<DeviceKey>("desktop");
  const [reloadCounter, setReloadCounter] = useState(0);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);

  const [drafts] = useState(() => new PageDrafts(() => editorRef.current && exportShown(editorRef.current, shown)));
  const reportDirty = useCallback(() => {
    callbacks.current.onHtmlDirtyChange?.(drafts.isDirty());
  }, [drafts]);

  const { tailwindRef, ready, selected } = useCanvasEditor(containerRef, editorRef, callbacks, shown, drafts, reportDirty);
  const zoom = useCanvasZoom(editorRef, ready && !loading, callbacks);

  // Window messages from the application's own window that act on one
  // element of the page. The canvas frame shares our origin: its messages,
  // and those of frames inside it, come from another window.
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== window.location.origin || event.source !== window) return;
      const data = event.data as { type?: string; elementId?: string; html?: string } | null;
      const editor = editorRef.current;
      if (!editor || !data?.elementId) return;
      const component = componentWithId(editor, data.elementId);
      if (!component) return;
      if (data.type === "highlight-element") revealComponent(editor, component);
      else if (data.type === "update-element" && typeof data.html === "string") replaceChildren(component, data.html);
      else if (data.type === "element-deleted") showAsDeleted(component);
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
    if (path === shown.path) return;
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
        shown.puttingIn = true;
        // The selection belongs to the page that is leaving.
        editor.select([]);
        editor.DomComponents.clear();
        editor.CssComposer.clear();
        // Styles first: setting them afterwards would drop the rules made from inline styles.
        if (parts.pageStyles) editor.setStyle(parts.pageStyles);
        shown.held = new HeldParts();
        shown.address = siteAddress?.(path) ?? null;
        editor.setComponents(dormantPage(parts.bodyContent, shown.held, shown.address));
        doc.body.className = parts.bodyClass ?? "";
        editor.refresh();
        shown.path = path;
        shown.fonts.clear();
        completionTimer.current = window.setTimeout(() => {
          shown.puttingIn = false;
          setLoading(false);
          reportDirty();
        }, 0);

        parts.fontLinks.forEach((href) => addStylesheetLink(doc, href));
      } catch (failure) {
        setLoadError(errorText(failure));
        setLoading(false);
      }
    })();
  }, [ready, selectedFolder, reloadCounter, drafts, reportDirty, site, shown, tailwindRef]);
  useEffect(() => () => window.clearTimeout(completionTimer.current), []);

  useImperativeHandle(
    ref,
    (): CanvasHandle => ({
      ...zoom,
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
        shown.fonts.add(href);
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
        shown.path = null;
        setReloadCounter((count) => count + 1);
        reportDirty();
      },
      getEditor: () => editorRef.current,
    }),
    [zoom, drafts, reportDirty, shown],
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
