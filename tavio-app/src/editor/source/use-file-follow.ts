import { useCallback } from "react";
import { readLocalSourceFile } from "../../bridge/commands";
import { followFile, positionAfter } from "./follow-file";
import type { SourceState } from "./source-state";
import { textHunks } from "./text-hunks";

export interface FileFollowNeeds {
  stateRef: { readonly current: SourceState };
  setState: (state: SourceState) => void;
  latestText: { current: string };
  keepSelection: (moved: (position: number) => number) => void;
}

// Reads the shown file again, as after a sync, and takes in what the disk changed.
export function useFileFollow({ stateRef, setState, latestText, keepSelection }: FileFollowNeeds): () => void {
  return useCallback(() => {
    const shown = stateRef.current;
    if (shown.status !== "ready") return;
    readLocalSourceFile(shown.file).then(
      (text) => {
        // Read as it is when the answer comes: the user may have typed meanwhile.
        const current = stateRef.current;
        if (current.status !== "ready" || current.file !== shown.file || text === current.originalContent) return;
        const { file, merged } = followFile(
          { text: current.originalContent, chunks: current.originalChunks },
          { text: current.content, chunks: current.chunks },
          text,
        );
        if (merged.text !== current.content) {
          const hunks = textHunks(current.content, merged.text);
          keepSelection((position) => positionAfter(position, hunks, merged.text, "start"));
        }
        latestText.current = merged.text;
        setState({
          ...current,
          content: merged.text,
          chunks: merged.chunks,
          originalContent: file.text,
          originalChunks: file.chunks,
        });
      },
      () => {
        // The next sync reads it again.
      },
    );
  }, [stateRef, setState, latestText, keepSelection]);
}
