import type { Editor } from "grapesjs";

// The editor's undo puts a removed component back at the index it had, and
// redoes an add at the index it was added at. Waking a part of the page (see
// dormant-markup.ts) adds components beside it without an edit, which shifts
// those indices; so an undo of a removal or a redo of an add goes before the
// component that followed it then, while that one is still there.

interface Collection<T> {
  at(index: number): T | undefined;
  indexOf(model: T): number;
  length: number;
}

interface UndoOptions {
  index?: number;
  nextSibling?: unknown;
}

type Handler = (...args: unknown[]) => unknown;

interface UndoType {
  on: Handler;
  undo: Handler;
  redo: Handler;
}

interface UndoRecord {
  options: UndoOptions;
}

function placedBeforeNext(collection: Collection<unknown>, options: UndoOptions): UndoOptions {
  const next = options.nextSibling;
  if (next === undefined) return options;
  const index = next === null ? collection.length : collection.indexOf(next);
  return index < 0 ? options : { ...options, index };
}

export function anchorUndoPositions(editor: Editor): void {
  const manager = editor.UndoManager.getInstance() as {
    undoTypes: Record<string, UndoType>;
    changeUndoType(type: string, handlers: Partial<UndoType>): void;
  };
  const { add, remove } = manager.undoTypes;
  manager.changeUndoType("remove", {
    on(model, collection, options = {}) {
      const record = remove.on.call(remove, model, collection, options) as UndoRecord | undefined;
      const list = collection as Collection<unknown>;
      if (record) record.options.nextSibling = list.at((options as UndoOptions).index ?? list.length) ?? null;
      return record;
    },
    undo(collection, model, after, options) {
      return remove.undo.call(remove, collection, model, after, placedBeforeNext(collection as Collection<unknown>, options as UndoOptions));
    },
  });
  manager.changeUndoType("add", {
    on(model, collection, options = {}) {
      const record = add.on.call(add, model, collection, options) as UndoRecord | undefined;
      const list = collection as Collection<unknown>;
      if (record) record.options.nextSibling = list.at(list.indexOf(model) + 1) ?? null;
      return record;
    },
    redo(collection, before, model, options) {
      return add.redo.call(add, collection, before, model, placedBeforeNext(collection as Collection<unknown>, options as UndoOptions));
    },
  });
}
