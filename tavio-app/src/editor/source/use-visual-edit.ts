import { useEffect } from "react";
import { chunkText, isCollapsed, shiftChunks } from "./chunk-tracker";
import { htmlToMarkdown } from "./markdown-convert";
import type { SourceState } from "./source-state";

export interface VisualEdit {
  elementId: string;
  html: string;
}

// Where a caret position of the old text stands once `start`..`end` became
// `length` characters: after the range it moves with the text, inside it
// stays, at most at the range's new end.
function caretAfterReplace(position: number, start: number, end: number, length: number): number {
  if (position <= start) return position;
  if (position >= end) return position + length - (end - start);
  return Math.min(position, start + length);
}

export interface VisualEditNeeds {
  state: SourceState;
  stateRef: { readonly current: SourceState };
  setState: (state: SourceState) => void;
  latestText: { current: string };
  keepSelection: (moved: (position: number) => number) => void;
  onProcessed: (edit: VisualEdit) => void;
}

// Takes over an edit made in the canvas into its chunk's Markdown, keeping
// the user's caret where it was.
export function useVisualEdit(visualEdit: VisualEdit | null, needs: VisualEditNeeds): void {
  const { state, stateRef, setState, latestText, keepSelection, onProcessed } = needs;

  useEffect(() => {
    if (!visualEdit) return;
    const current = stateRef.current;
    if (current.status !== "ready") return;
    const done = () => onProcessed(visualEdit);
    const chunk = current.chunks.find((c) => c.id === visualEdit.elementId);
    if (!chunk || isCollapsed(chunk)) return done();
    const markdown = htmlToMarkdown(visualEdit.html);
    if (markdown === chunkText(current.content, chunk)) return done();
    const content = current.content.slice(0, chunk.start) + markdown + current.content.slice(chunk.end);
    const chunks = shiftChunks(current.chunks, {
      position: chunk.start,
      deleteCount: chunk.end - chunk.start,
      insertCount: markdown.length,
    });
    keepSelection((position) => caretAfterReplace(position, chunk.start, chunk.end, markdown.length));
    latestText.current = content;
    setState({ ...current, content, chunks });
    done();
  }, [visualEdit, state.status, stateRef, setState, latestText, keepSelection]);
}
