import { useEffect, type RefObject } from "react";
import { isCollapsed } from "./chunk-tracker";
import type { SourceState } from "./source-state";

const LINE_HEIGHT_PX = 20;

// Scroll that shows the chunk's first line as the fifth visible line.
function scrollTopForChunk(text: string, start: number): number {
  const line = text.slice(0, start).split("\n").length;
  return Math.max(0, (line - 5) * LINE_HEIGHT_PX);
}

// Whether focus is in an element edited in place inside a frame (the canvas).
function editingInFrame(): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLIFrameElement)) return false;
  // The frame's elements come from its own window, so no instanceof here.
  const inner = active.contentDocument?.activeElement as HTMLElement | null | undefined;
  return inner?.isContentEditable === true;
}

// Brings the active chunk into view, with the caret at its end.
export function useChunkInView(
  activeChunkId: string | null,
  stateRef: { readonly current: SourceState },
  latestText: { readonly current: string },
  textArea: RefObject<HTMLTextAreaElement>,
): void {
  useEffect(() => {
    if (!activeChunkId) return;
    const timer = window.setTimeout(() => {
      // Read when due: an edit taken in since moved the chunk, and a chunk
      // no longer active would put the caret, and the selection, back on it.
      const current = stateRef.current;
      if (current.status !== "ready" || current.activeChunkId !== activeChunkId) return;
      const chunk = current.chunks.find((c) => c.id === activeChunkId);
      const area = textArea.current;
      if (!chunk || isCollapsed(chunk) || !area) return;
      // Text being edited in place in the canvas keeps the keys the user types.
      if (!editingInFrame()) {
        area.focus();
        area.setSelectionRange(chunk.end, chunk.end);
      }
      area.scrollTop = scrollTopForChunk(latestText.current, chunk.start);
    }, 50);
    return () => window.clearTimeout(timer);
  }, [activeChunkId, stateRef, latestText, textArea]);
}
