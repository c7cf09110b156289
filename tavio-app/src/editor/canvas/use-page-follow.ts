import type { Editor } from "grapesjs";
import { useEffect, useRef, type RefObject } from "react";
import { getSitePage, getSyncStatus } from "../../bridge/commands";
import type { CanvasCallbacks } from "./canvas-interface";
import { carryEdits } from "./page-merge";
import type { PageDrafts } from "./page-drafts";
import type { ShownPage } from "./shown-page";

// The native side rewrites a cached page when a source file of it is edited
// on disk, and a sync then stores the time it ended: the canvas asks for that
// time as the Dashboard does, and after each new one reads its page again
// and says so, for the source panel's file.
const POLL_MS = 2_000;

export interface PageFollowNeeds {
  editorRef: RefObject<Editor | null>;
  shown: ShownPage;
  drafts: PageDrafts;
  // A page is being loaded, which reads it as the native side holds it.
  loading: boolean;
  follow: (path: string, text: string, edited: string | undefined) => void;
  callbacks: CanvasCallbacks;
}

// Whether the user is in the middle of a change the page must not be put in under.
function busy(editor: Editor, shown: ShownPage): boolean {
  return shown.puttingIn || !!editor.getEditing() || (editor.Canvas.getDocument()?.querySelector(":active") ?? null) !== null;
}

export function usePageFollow({ editorRef, shown, drafts, loading, follow, callbacks }: PageFollowNeeds): void {
  const loadingNow = useRef(loading);
  loadingNow.current = loading;
  useEffect(() => {
    let stopped = false;
    let asking = false;
    // The sync time last seen; undefined until the first answer.
    let seen: number | null | undefined;
    let readAt = 0;
    let owed = false;

    const readPage = async (path: string) => {
      readAt = Date.now();
      const text = await getSitePage(path);
      const editor = editorRef.current;
      if (stopped || !editor || shown.path !== path) return;
      if (loadingNow.current || busy(editor, shown)) {
        owed = true;
        return;
      }
      owed = false;
      const held = drafts.heldText(path);
      if (text === held) return;
      const edited = drafts.editedText(path);
      // What the canvas itself just saved comes back as it was stored.
      if (text === edited) return drafts.followed(path, text, edited);
      follow(path, text, edited === undefined ? undefined : carryEdits(held ?? text, edited, text));
    };

    const poll = async () => {
      if (asking) return;
      asking = true;
      try {
        const askedAt = Date.now();
        const last = (await getSyncStatus()).last_sync;
        // The first answer comes with the page just loaded, which is read as it then was.
        if (seen === undefined) readAt = askedAt;
        // A later sync may end within the same second as the one seen.
        const synced = (seen !== undefined && last !== seen) || (last !== null && readAt < (last + 1) * 1000);
        seen = last;
        if (synced && !stopped) callbacks.current.onNewSync?.();
        const path = shown.path;
        if ((owed || synced) && path && !stopped) await readPage(path);
      } catch {
        // The next poll asks again.
      } finally {
        asking = false;
      }
    };
    void poll();
    const timer = window.setInterval(() => void poll(), POLL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [editorRef, shown, drafts, follow, callbacks]);
}
