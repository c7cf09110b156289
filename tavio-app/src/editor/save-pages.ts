import type { Dispatch } from "react";
import { errorText } from "../bridge/bridge";
import { cacheSitePage, triggerSync } from "../bridge/commands";
import type { CanvasHandle } from "./canvas/HybridPagePreview";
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

// The canvas's dirty pages, stored; a page the canvas cannot write fails the
// save as a failed store does, and stays unsaved.
async function storeDirtyPages(canvas: CanvasHandle): Promise<{ stored: string[] } | { error: string }> {
  let pages: { path: string; html: string }[];
  try {
    pages = canvas.getDirtyHtmlPages();
  } catch (failure) {
    return { error: `Failed to cache HTML pages: ${errorText(failure)}` };
  }
  return saveDirtyPages(pages, cacheSitePage);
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
