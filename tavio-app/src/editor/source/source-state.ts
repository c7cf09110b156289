import type { Chunk } from "./chunk-tracker";

export interface FileBuffer {
  content: string;
  originalContent: string;
  chunks: Chunk[];
  // The chunks as they stand in `originalContent`.
  originalChunks: Chunk[];
}

export type SourceState =
  | { status: "empty" }
  | { status: "loading"; file: string }
  | { status: "error"; message: string }
  | ({ status: "ready"; file: string; activeChunkId: string | null } & FileBuffer);

export const isModified = (state: SourceState) => state.status === "ready" && state.content !== state.originalContent;
