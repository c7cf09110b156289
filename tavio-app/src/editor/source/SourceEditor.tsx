import { FileText, LoaderCircle } from "lucide-react";
import { forwardRef, memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from "react";
import { errorText } from "../../bridge/bridge";
import { readLocalSourceFile } from "../../bridge/commands";
import { chunkAt, chunkText, diffTexts, isCollapsed, shiftChunks, trackEdit, type Chunk } from "./chunk-tracker";
import { htmlToMarkdown, markdownToHtml } from "./markdown-convert";

export interface VisualEdit {
  elementId: string;
  html: string;
}

export interface SourceEditorHandle {
  resetFileBuffers(): void;
}

export interface SourceEditorProps {
  elementId: string | null;
  sourceFile: string | null;
  getChunksForFile: (file: string) => Chunk[];
  onSourceChange?: (elementId: string, html: string) => void;
  onChunkDeleted?: (elementId: string) => void;
  onActiveChunkChange?: (elementId: string) => void;
  visualEdit: VisualEdit | null;
  onVisualEditProcessed?: () => void;
}

interface FileBuffer {
  content: string;
  originalContent: string;
  chunks: Chunk[];
}

type EditorState =
  | { status: "empty" }
  | { status: "loading"; file: string }
  | { status: "error"; message: string }
  | ({ status: "ready"; file: string; activeChunkId: string | null } & FileBuffer);

const LINE_HEIGHT_PX = 20;

// Scroll that shows the chunk's first line as the fifth visible line.
export function scrollTopForChunk(text: string, start: number): number {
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

const isModified = (state: EditorState) => state.status === "ready" && state.content !== state.originalContent;

// Where a caret position of the old text stands once `start`..`end` became
// `length` characters: after the range it moves with the text, inside it
// stays, at most at the range's new end.
function caretAfterReplace(position: number, start: number, end: number, length: number): number {
  if (position <= start) return position;
  if (position >= end) return position + length - (end - start);
  return Math.min(position, start + length);
}

export const SourceEditor = memo(forwardRef<SourceEditorHandle, SourceEditorProps>(function SourceEditor(props, ref) {
  const { elementId, sourceFile, visualEdit } = props;
  const callbacks = useRef(props);
  callbacks.current = props;

  const [state, setState] = useState<EditorState>({ status: "empty" });
  const stateRef = useRef(state);
  stateRef.current = state;
  const buffers = useRef(new Map<string, FileBuffer>());
  const currentFile = useRef<string | null>(null);
  const latestText = useRef("");
  const reloadFlag = useRef(false);
  const [reloadCounter, setReloadCounter] = useState(0);
  const textArea = useRef<HTMLTextAreaElement>(null);
  // The selection to restore after the text was replaced under the caret.
  const keptSelection = useRef<[number, number] | null>(null);

  const keepBufferOfModified = () => {
    const current = stateRef.current;
    if (current.status === "ready" && isModified(current)) {
      buffers.current.set(current.file, {
        content: current.content,
        originalContent: current.originalContent,
        chunks: current.chunks,
      });
    }
  };

  const read = useCallback((file: string) => {
    setState({ status: "loading", file });
    currentFile.current = file;
    const chunks = callbacks.current.getChunksForFile(file).map(({ id, start, end }) => ({ id, start, end }));
    readLocalSourceFile(file).then(
      (text) => {
        // An answer for a file that is no longer chosen is dropped.
        if (currentFile.current !== file) return;
        latestText.current = text;
        setState({
          status: "ready",
          file,
          content: text,
          originalContent: text,
          chunks,
          activeChunkId: callbacks.current.elementId,
        });
      },
      (failure) => {
        if (currentFile.current !== file) return;
        setState({ status: "error", message: errorText(failure) });
        currentFile.current = null;
      },
    );
  }, []);

  // Opening a file.
  useEffect(() => {
    if (!sourceFile) {
      reloadFlag.current = false;
      keepBufferOfModified();
      setState({ status: "empty" });
      currentFile.current = null;
      latestText.current = "";
      return;
    }
    if (currentFile.current === sourceFile && stateRef.current.status === "ready") {
      reloadFlag.current = false;
      return;
    }
    if (reloadFlag.current) {
      reloadFlag.current = false;
      read(sourceFile);
      return;
    }
    keepBufferOfModified();
    const buffer = buffers.current.get(sourceFile);
    if (buffer) {
      latestText.current = buffer.content;
      currentFile.current = sourceFile;
      setState({ status: "ready", file: sourceFile, ...buffer, activeChunkId: callbacks.current.elementId });
      return;
    }
    read(sourceFile);
    // Only a change of file or a reset opens anew; the element id is read at that moment.
  }, [sourceFile, reloadCounter, read]);

  // Following the canvas selection.
  useEffect(() => {
    setState((current) => {
      if (current.status !== "ready" || !elementId || elementId === current.activeChunkId) return current;
      if (!current.chunks.some((chunk) => chunk.id === elementId)) return current;
      return { ...current, activeChunkId: elementId };
    });
  }, [elementId, state.status]);

  // Bringing the active chunk into view.
  const activeChunkId = state.status === "ready" ? state.activeChunkId : null;
  useEffect(() => {
    const current = stateRef.current;
    if (current.status !== "ready" || !activeChunkId) return;
    const chunk = current.chunks.find((c) => c.id === activeChunkId);
    if (!chunk || isCollapsed(chunk)) return;
    const timer = window.setTimeout(() => {
      const area = textArea.current;
      if (!area) return;
      // Text being edited in place in the canvas keeps the keys the user types.
      if (!editingInFrame()) {
        area.focus();
        area.setSelectionRange(chunk.end, chunk.end);
      }
      area.scrollTop = scrollTopForChunk(stateRef.current.status === "ready" ? latestText.current : "", chunk.start);
    }, 50);
    return () => window.clearTimeout(timer);
  }, [activeChunkId]);

  // Taking over an edit made in the canvas.
  useEffect(() => {
    if (!visualEdit) return;
    const current = stateRef.current;
    if (current.status !== "ready") return;
    const done = () => callbacks.current.onVisualEditProcessed?.();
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
    const area = textArea.current;
    if (area && area.ownerDocument.activeElement === area) {
      const keep = (position: number) => caretAfterReplace(position, chunk.start, chunk.end, markdown.length);
      keptSelection.current = [keep(area.selectionStart), keep(area.selectionEnd)];
    }
    latestText.current = content;
    setState({ ...current, content, chunks });
    done();
  }, [visualEdit, state.status]);

  // A new text puts the browser's caret at its end; the user's stays where it was.
  const content = state.status === "ready" ? state.content : null;
  useLayoutEffect(() => {
    const kept = keptSelection.current;
    keptSelection.current = null;
    if (kept && textArea.current) textArea.current.setSelectionRange(kept[0], kept[1]);
  }, [content]);

  useImperativeHandle(ref, () => ({
    resetFileBuffers: () => {
      buffers.current.clear();
      currentFile.current = null;
      latestText.current = "";
      reloadFlag.current = true;
      setReloadCounter((count) => count + 1);
    },
  }));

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

  if (state.status === "empty") {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-text-muted">
        <FileText className="h-6 w-6" />
        <p className="text-sm">Click an element to edit its source</p>
      </div>
    );
  }
  if (state.status === "loading") {
    return (
      <div className="flex h-full items-center justify-center text-text-muted">
        <LoaderCircle className="h-6 w-6 animate-spin" />
      </div>
    );
  }
  if (state.status === "error") {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 px-4 text-center text-destructive">
        <FileText className="h-6 w-6" />
        <p className="text-sm" data-testid="source-error">
          {state.message}
        </p>
      </div>
    );
  }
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
