import type { Editor } from "grapesjs";
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { errorText } from "../../bridge/bridge";
import { checkAuth, getApiBaseUrl, getSitePage } from "../../bridge/commands";
import { dormantPage } from "./dormant-markup";
import type { FrameTailwind } from "./frame-tailwind";
import { pageAddressOnSite } from "./image-addresses";
import { HeldParts } from "./inert-markup";
import type { PageDrafts } from "./page-drafts";
import { addStylesheetLink } from "./page-fonts";
import { pagePathForFolder, splitPage, type PageParts } from "./page-parts";
import type { ShownPage } from "./shown-page";
import { readTailwindConfig } from "./tailwind-config";
import { themeCssFromConfig } from "./tailwind-theme";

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

// Replaces the editor's page by the page at `path`; the editor's events
// from now until the page is whole are none of the user's.
function putPageIn(editor: Editor, doc: Document, parts: PageParts, shown: ShownPage, path: string, address: string | null) {
  shown.puttingIn = true;
  // The selection belongs to the page that is leaving.
  editor.select([]);
  editor.DomComponents.clear();
  editor.CssComposer.clear();
  // Styles first: setting them afterwards would drop the rules made from inline styles.
  if (parts.pageStyles) editor.setStyle(parts.pageStyles);
  shown.held = new HeldParts();
  shown.address = address;
  editor.setComponents(dormantPage(parts.bodyContent, shown.held, shown.address));
  doc.body.className = parts.bodyClass ?? "";
  editor.refresh();
  shown.path = path;
  shown.fonts.clear();
}

// Puts the page text in; false when the frame has no document yet.
function putTextIn(
  editor: Editor,
  tailwind: FrameTailwind | null,
  shown: ShownPage,
  path: string,
  text: string,
  address: string | null,
): boolean {
  const parts = splitPage(text);
  const doc = editor.Canvas.getDocument();
  if (!doc) return false;
  tailwind?.setTheme(themeCssOf(parts.tailwindConfig));
  putPageIn(editor, doc, parts, shown, path, address);
  parts.fontLinks.forEach((href) => addStylesheetLink(doc, href));
  return true;
}

interface AskedPage {
  path: string;
  text: Promise<string>;
}

function askForPage(path: string): AskedPage {
  const text = getSitePage(path);
  // A failure is shown when the page is taken, if it ever is.
  text.catch(() => {});
  return { path, text };
}

// The page asked for at `path`, once: a later load asks anew.
function takeAskedPage(asked: { current: AskedPage | null }, path: string): Promise<string> {
  const found = asked.current?.path === path ? asked.current.text : getSitePage(path);
  asked.current = null;
  return found;
}

export interface PageLoadNeeds {
  editorRef: RefObject<Editor | null>;
  tailwindRef: RefObject<FrameTailwind | null>;
  ready: boolean;
  shown: ShownPage;
  drafts: PageDrafts;
  reportDirty: () => void;
}

// Shows the page of the selected folder: its draft when it has one, else the
// service's. `reload` shows the selected folder's page again.
export function usePageLoad(selectedFolder: string | null, needs: PageLoadNeeds) {
  const { editorRef, tailwindRef, ready, shown, drafts, reportDirty } = needs;
  const [site] = useState(siteOfAccount);
  const completionTimer = useRef<number | undefined>(undefined);
  const [reloadCounter, setReloadCounter] = useState(0);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const asked = useRef<AskedPage | null>(null);

  // The page is asked for as soon as its folder is chosen: the editor's frame is made meanwhile.
  useEffect(() => {
    const path = pagePathForFolder(selectedFolder);
    if (path !== shown.path && drafts.draft(path) === undefined) asked.current = askForPage(path);
  }, [selectedFolder, reloadCounter, drafts, shown]);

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
        const [text, siteAddress] = await Promise.all([buffered ?? takeAskedPage(asked, path), site]);
        if (editorRef.current !== editor) return;
        // Serialises what the leaving page's edits made of it, while its model is still there.
        drafts.show(path, text, buffered === undefined);
        if (!putTextIn(editor, tailwindRef.current, shown, path, text, siteAddress?.(path) ?? null)) return;
        completionTimer.current = window.setTimeout(() => {
          shown.puttingIn = false;
          setLoading(false);
          reportDirty();
        }, 0);
      } catch (failure) {
        setLoadError(errorText(failure));
        setLoading(false);
      }
    })();
  }, [ready, selectedFolder, reloadCounter, drafts, reportDirty, site, shown, editorRef, tailwindRef]);
  useEffect(() => () => window.clearTimeout(completionTimer.current), []);

  const reload = useCallback(() => setReloadCounter((count) => count + 1), []);

  // Shows the shown page as the native side now holds it, with the canvas's
  // unsaved edits carried over (`edited`), where the user left it.
  const follow = useCallback(
    (path: string, text: string, edited: string | undefined) => {
      const editor = editorRef.current;
      const view = editor?.Canvas.getWindow();
      if (!editor || !view || shown.path !== path) return;
      const scroll = { left: view.scrollX, top: view.scrollY };
      window.clearTimeout(completionTimer.current);
      drafts.followed(path, text, edited);
      if (!putTextIn(editor, tailwindRef.current, shown, path, edited ?? text, shown.address)) return;
      completionTimer.current = window.setTimeout(() => {
        shown.puttingIn = false;
        view.scrollTo({ ...scroll, behavior: "instant" });
        reportDirty();
      }, 0);
    },
    [editorRef, tailwindRef, shown, drafts, reportDirty],
  );
  return { loading, loadError, reload, follow };
}
