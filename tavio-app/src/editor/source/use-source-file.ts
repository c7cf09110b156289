import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../bridge/bridge";
import { readLocalSourceFile } from "../../bridge/commands";
import type { Chunk } from "./chunk-tracker";
import { isModified, type FileBuffer, type SourceState } from "./source-state";

export interface SourceFileNeeds {
  getChunksForFile: (file: string) => Chunk[];
  // The canvas's selected element, which a file opens on.
  elementId: string | null;
}

// The source file shown, read when it is chosen; a modified file's text is
// kept while another is shown, until the buffers are reset.
export function useSourceFile(sourceFile: string | null, needs: { readonly current: SourceFileNeeds }) {
  const [state, setShown] = useState<SourceState>({ status: "empty" });
  // The state as last set, ahead of the render that shows it: a change made
  // before that render (a caret move, an edit taken in) builds on it and
  // does not undo the one before.
  const stateRef = useRef(state);
  const setState = useCallback((next: SourceState | ((current: SourceState) => SourceState)) => {
    stateRef.current = typeof next === "function" ? next(stateRef.current) : next;
    setShown(stateRef.current);
  }, []);
  const buffers = useRef(new Map<string, FileBuffer>());
  const currentFile = useRef<string | null>(null);
  // The text as last typed or taken in, ahead of the state that shows it.
  const latestText = useRef("");
  const reloadFlag = useRef(false);
  const [reloadCounter, setReloadCounter] = useState(0);

  const keepBufferOfModified = () => {
    const current = stateRef.current;
    if (current.status === "ready" && isModified(current)) {
      buffers.current.set(current.file, {
        content: current.content,
        originalContent: current.originalContent,
        chunks: current.chunks,
        originalChunks: current.originalChunks,
      });
    }
  };

  const read = useCallback(
    (file: string) => {
      setState({ status: "loading", file });
      currentFile.current = file;
      const chunks = needs.current.getChunksForFile(file).map(({ id, start, end }) => ({ id, start, end }));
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
            originalChunks: chunks,
            activeChunkId: needs.current.elementId,
          });
        },
        (failure) => {
          if (currentFile.current !== file) return;
          setState({ status: "error", message: errorText(failure) });
          currentFile.current = null;
        },
      );
    },
    [needs],
  );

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
      setState({ status: "ready", file: sourceFile, ...buffer, activeChunkId: needs.current.elementId });
      return;
    }
    read(sourceFile);
    // Only a change of file or a reset opens anew; the element id is read at that moment.
  }, [sourceFile, reloadCounter, read]);

  const resetFileBuffers = useCallback(() => {
    buffers.current.clear();
    currentFile.current = null;
    latestText.current = "";
    reloadFlag.current = true;
    setReloadCounter((count) => count + 1);
  }, []);

  return { state, setState, stateRef, latestText, resetFileBuffers };
}
