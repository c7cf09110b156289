import type { Editor } from "grapesjs";
import { useEffect, type RefObject } from "react";
import { replaceChildren } from "./lean-definitions";
import { componentWithId, revealComponent, showAsDeleted } from "./page-elements";

// Window messages from the application's own window that act on one
// element of the page. The canvas frame shares our origin: its messages,
// and those of frames inside it, come from another window.
export function usePageMessages(editorRef: RefObject<Editor | null>): void {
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
  }, [editorRef]);
}
