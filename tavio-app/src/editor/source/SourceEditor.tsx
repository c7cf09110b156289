import { forwardRef, memo, useEffect, useImperativeHandle, useRef } from "react";
import { chunkAt, chunkText, diffTexts, isCollapsed, trackEdit, type Chunk } from "./chunk-tracker";
import { markdownToHtml } from "./markdown-convert";
import { isModified } from "./source-state";
import { SourceStatus } from "./SourceStatus";
import { useChunkInView } from "./use-chunk-in-view";
import { useFileFollow } from "./use-file-follow";
import { useKeptSelection } from "./use-kept-selection";
import { useSourceFile } from "./use-source-file";
import { useVisualEdit, type VisualEdit } from "./use-visual-edit";

export type { VisualEdit };

export interface SourceEditorHandle {
  resetFileBuffers(): void;
  // A sync ended: the file shown may have changed on disk.
  followDisk(): void;
}

export interface SourceEditorProps {
  elementId: string | null;
  sourceFile: string | null;
  getChunksForFile: (file: string) => Chunk[];
  onSourceChange?: (elementId: string, html: string) => void;
  onChunkDeleted?: (elementId: string) => void;
  onActiveChunkChange?: (elementId: string) => void;
  visualEdit: VisualEdit | null;
  onVisualEditProcessed?: (edit: VisualEdit) => void;
}

export const SourceEditor = memo(forwardRef<SourceEditorHandle, SourceEditorProps>(function SourceEditor(props, ref) {
  const { elementId, sourceFile, visualEdit } = props;
  const callbacks = useRef(props);
  callbacks.current = props;
  const textArea = useRef<HTMLTextAreaElement>(null);
  const { state, setState, stateRef, latestText, resetFileBuffers } = useSourceFile(sourceFile, callbacks);

  // Following the canvas selection.
  useEffect(() => {
    setState((current) => {
      if (current.status !== "ready" || !elementId || elementId === current.activeChunkId) return current;
      if (!current.chunks.some((chunk) => chunk.id === elementId)) return current;
      return { ...current, activeChunkId: elementId };
    });
  }, [elementId, state.status, setState]);

  useChunkInView(state.status === "ready" ? state.activeChunkId : null, stateRef, latestText, textArea);
  const keepSelection = useKeptSelection(textArea, state.status === "ready" ? state.content : null);
  useVisualEdit(visualEdit, {
    state,
    stateRef,
    setState,
    latestText,
    keepSelection,
    onProcessed: (edit) => callbacks.current.onVisualEditProcessed?.(edit),
  });
  const followDisk = useFileFollow({ stateRef, setState, latestText, keepSelection });
  // A file shown again from its kept buffer may have changed on disk meanwhile.
  const shownFile = state.status === "ready" ? state.file : null;
  useEffect(() => {
    if (shownFile) followDisk();
  }, [shownFile, followDisk]);

  useImperativeHandle(ref, () => ({ resetFileBuffers, followDisk }), [resetFileBuffers, followDisk]);

  const onCaretMove = () => {
    const current = stateRef.current;
    const area = textArea.current;
    if (current.status !== "ready" || !area) return;
    const chunk = chunkAt(current.chunks, area.selectionStart);
    if (chunk && chunk.id !== current.activeChunkId) {
      setState({ ...current, activeChunkId: chunk.id });
      callbacks.current.onActiveChunkChange?.(chunk.id);
    }
  };

  const onType = (text: string) => {
    const current = stateRef.current;
    if (current.status !== "ready") return;
    const active = current.chunks.find((chunk) => chunk.id === current.activeChunkId);
    const edit = diffTexts(latestText.current, text);
    const chunks = trackEdit(current.chunks, current.activeChunkId, edit, active ? active.end : -1);
    const activeAfter = chunks.find((chunk) => chunk.id === current.activeChunkId);
    if (activeAfter && isCollapsed(activeAfter)) callbacks.current.onChunkDeleted?.(activeAfter.id);
    latestText.current = text;
    setState({ ...current, content: text, chunks });
    if (activeAfter && !isCollapsed(activeAfter) && callbacks.current.onSourceChange) {
      const markdown = chunkText(text, activeAfter);
      if (markdown) callbacks.current.onSourceChange(activeAfter.id, markdownToHtml(markdown));
    }
  };

  if (state.status !== "ready") return <SourceStatus state={state} />;
  const liveChunks = state.chunks.filter((chunk) => !isCollapsed(chunk)).length;
  return (
    <div className="relative flex h-full flex-col">
      <span className="pointer-events-none absolute right-3 top-2 rounded bg-accent/10 px-2 py-0.5 text-[10px] font-bold uppercase text-accent">
        {state.file.split("/").pop()}
      </span>
      <textarea
        ref={textArea}
        data-testid="source-text"
        className="mt-8 flex-1 resize-none border-0 bg-transparent px-4 font-mono text-[13px] leading-relaxed text-text-primary outline-none selection:bg-accent/30"
        spellCheck={false}
        placeholder="Start typing..."
        value={state.content}
        onChange={(event) => onType(event.target.value)}
        onSelect={onCaretMove}
        onKeyUp={onCaretMove}
        onClick={onCaretMove}
      />
      <div className="flex items-center gap-3 border-t border-border px-4 py-2 text-[10px] font-bold uppercase text-text-muted">
        <span data-testid="chunk-count">{liveChunks} Chunks</span>
        {isModified(state) && <span className="animate-pulse text-warning">Unsaved Edits</span>}
        <span className="ml-auto opacity-40">Markdown Source</span>
      </div>
    </div>
  );
}));
