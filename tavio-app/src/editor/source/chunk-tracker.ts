// Keeps the chunks of a source file (the stretches that page elements were
// built from) in step with the editor's text while the user types.
// Offsets count characters of the editor's text; a chunk whose end is not
// past its start has been deleted.

export interface Chunk {
  id: string;
  start: number;
  end: number;
}

export interface TextEdit {
  position: number;
  deleteCount: number;
  insertCount: number;
}

export function isCollapsed(chunk: Chunk): boolean {
  return !(chunk.end > chunk.start);
}

// One contiguous change, placed as far right as the texts allow.
export function diffTexts(oldText: string, newText: string): TextEdit {
  const shorter = Math.min(oldText.length, newText.length);
  let prefix = 0;
  while (prefix < shorter && oldText[prefix] === newText[prefix]) prefix++;
  let suffix = 0;
  while (
    suffix < shorter - prefix &&
    oldText[oldText.length - 1 - suffix] === newText[newText.length - 1 - suffix]
  ) {
    suffix++;
  }
  return {
    position: prefix,
    deleteCount: oldText.length - prefix - suffix,
    insertCount: newText.length - prefix - suffix,
  };
}

function shiftChunk(chunk: Chunk, edit: TextEdit): Chunk {
  const { position, deleteCount, insertCount } = edit;
  const delta = insertCount - deleteCount;
  const cutEnd = position + deleteCount;
  const { start, end } = chunk;
  if (end <= position) return chunk;
  if (start > cutEnd) return { ...chunk, start: start + delta, end: end + delta };
  if (start <= position && cutEnd <= end) return { ...chunk, end: end + delta };
  if (position < start && cutEnd <= end) return { ...chunk, start: position + insertCount, end: end + delta };
  if (start <= position && position < end && cutEnd > end) return { ...chunk, end: position + insertCount };
  if (position <= start && cutEnd >= end) return { ...chunk, start: position + insertCount, end: position + insertCount };
  console.warn("[ChunkTracker] Unhandled case:", chunk, edit);
  return { ...chunk, start: Math.max(0, start + delta), end: Math.max(0, end + delta) };
}

export function shiftChunks(chunks: readonly Chunk[], edit: TextEdit): Chunk[] {
  return chunks.map((chunk) => shiftChunk(chunk, edit));
}

// Text typed before the first chunk or after the last one joins it.
export function growBoundaryChunks(chunks: readonly Chunk[], edit: TextEdit): Chunk[] {
  if (chunks.length === 0 || edit.insertCount <= 0) return [...chunks];
  let first = 0;
  let last = 0;
  chunks.forEach((chunk, index) => {
    if (chunk.start < chunks[first].start) first = index;
    if (chunk.start >= chunks[last].start) last = index;
  });
  const result = [...chunks];
  if (edit.position < result[first].start) result[first] = { ...result[first], start: edit.position };
  if (edit.position >= result[last].end) result[last] = { ...result[last], end: result[last].end + edit.insertCount };
  return result;
}

// Typing at the end of the active chunk extends it and pushes a chunk that
// began right there.
export function growActiveChunk(
  chunks: readonly Chunk[],
  activeId: string | null,
  edit: TextEdit,
  activeEndBefore: number,
): Chunk[] {
  if (activeId === null || edit.insertCount <= 0 || edit.position !== activeEndBefore) return [...chunks];
  const active = chunks.find((chunk) => chunk.id === activeId);
  if (!active || isCollapsed(active)) return [...chunks];
  // From its end before the edit: the last chunk has already grown by it.
  const newEnd = activeEndBefore + edit.insertCount;
  return chunks.map((chunk) => {
    if (chunk === active) return { ...chunk, end: newEnd };
    if (chunk.start === edit.position) return { ...chunk, start: newEnd };
    return chunk;
  });
}

export function chunkText(text: string, chunk: Chunk): string {
  return isCollapsed(chunk) ? "" : text.slice(chunk.start, chunk.end);
}

export function chunkAt(chunks: readonly Chunk[], position: number): Chunk | undefined {
  return chunks.find((chunk) => chunk.start <= position && position <= chunk.end);
}

// The whole tracking step for one change of the editor's text.
export function trackEdit(
  chunks: readonly Chunk[],
  activeId: string | null,
  edit: TextEdit,
  activeEndBefore: number,
): Chunk[] {
  return growActiveChunk(growBoundaryChunks(shiftChunks(chunks, edit), edit), activeId, edit, activeEndBefore);
}
