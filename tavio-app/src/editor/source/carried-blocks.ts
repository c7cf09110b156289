// A page or source file changed elsewhere (a disk edit, a new build) while
// the editor holds unsaved edits of it. Blocks are the stretches of a
// source file that page elements are built from, keyed by element id and
// compared by their text. Each keeps the editor's edit, or its removal,
// unless the new version changed that block too: there the new version
// wins, as the forward sync of an edited file does.

export interface CarriedBlocks {
  // Blocks whose edited text replaces the new version's.
  edited: string[];
  // Blocks the editor removed, to be removed from the new version.
  removed: string[];
}

// `known` is the version the editor started from, `mine` the editor's, and
// `changed` the version as it now is.
export function carriedBlocks(
  known: ReadonlyMap<string, string>,
  mine: ReadonlyMap<string, string>,
  changed: ReadonlyMap<string, string>,
): CarriedBlocks {
  const untouchedThere = (id: string) => {
    const was = known.get(id);
    return was !== undefined && changed.get(id) === was;
  };
  return {
    edited: Array.from(mine).filter(([id, text]) => untouchedThere(id) && text !== known.get(id)).map(([id]) => id),
    removed: Array.from(known.keys()).filter((id) => !mine.has(id) && untouchedThere(id)),
  };
}
