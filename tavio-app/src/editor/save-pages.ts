import type { Dispatch } from "react";
import { errorText } from "../bridge/bridge";
import { cacheSitePage, getSitePage, triggerSync } from "../bridge/commands";
import type { CanvasHandle } from "./canvas/HybridPagePreview";
import { carryEdits } from "./canvas/page-merge";
import type { DirtyPage } from "./canvas/page-drafts";
import type { ViewAction } from "./view-state";

// Stores every dirty page, one after the other; a failure of any keeps all
// of them unsaved and asks for no sync.
export async function saveDirtyPages(
  pages: { path: string; html: string }[],
  store: (path: string, html: string) => Promise<unknown>,
): Promise<{ stored: string[] } | { error: string }> {
  const failures: string[] = [];
  for (const page of pages) {
    try {
      await store(page.path, page.html);
    } catch (failure) {
      failures.push(`${page.path}: ${errorText(failure)}`);
    }
  }
  if (failures.length) return { error: `Failed to cache HTML pages: ${failures.join("; ")}` };
  return { stored: pages.map((page) => page.path) };
}

// The page with its edits carried onto the service's copy, when that copy
// changed since the canvas read it: a build changes it without a sync, and
// the canvas's other blocks are then older than the service's. Unread, the
// page is stored as the canvas made it.
async function onServiceCopy(page: DirtyPage, held: string | undefined): Promise<DirtyPage> {
  if (held === undefined) return page;
  let current: string;
  try {
    current = await getSitePage(page.path);
  } catch {
    return page;
  }
  return current === held ? page : { path: page.path, html: carryEdits(held, page.html, current) };
}

// The canvas's dirty pages, stored; a page the canvas cannot write fails the
// save as a failed store does, and stays unsaved.
async function storeDirtyPages(canvas: CanvasHandle): Promise<{ stored: string[] } | { error: string }> {
  let pages: DirtyPage[];
  try {
    pages = canvas.getDirtyHtmlPages();
  } catch (failure) {
    return { error: `Failed to cache HTML pages: ${errorText(failure)}` };
  }
  const current: DirtyPage[] = [];
  for (const page of pages) current.push(await onServiceCopy(page, canvas.getHeldHtmlPage(page.path)));
  return saveDirtyPages(current, cacheSitePage);
}

// "Save Changes": the canvas's dirty pages go into the local page cache,
// then a sync carries them to the service.
export async function saveChanges(
  canvas: CanvasHandle,
  dispatch: Dispatch<ViewAction>,
  reportFailure: (failure: unknown) => void,
): Promise<void> {
  dispatch({ type: "save-error", error: null });
  const result = await storeDirtyPages(canvas);
  if ("error" in result) {
    // The user must see that nothing was saved; the pages all stay unsaved.
    dispatch({ type: "save-error", error: result.error });
    reportFailure(new Error(result.error));
    return;
  }
  if (result.stored.length) {
    canvas.markHtmlBuffersSaved(result.stored);
    dispatch({ type: "unsaved-changed", unsaved: canvas.getDirtyHtmlPages().length > 0 });
  }
  try {
    await triggerSync();
  } catch (failure) {
    reportFailure(failure);
  }
}
