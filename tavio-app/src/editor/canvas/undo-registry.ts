import type { Editor } from "grapesjs";

// The editor's undo manager keeps the collections it tracks (two for every
// element) in an array it searches on each registration, so loading a page
// of n elements costs n². This gives it the same registry over a set.

interface ObjectRegistry {
  isRegistered(object: object): boolean;
  register(object: object): boolean;
  unregister(object: object): boolean;
  get(): object[];
}

export function indexUndoRegistry(editor: Editor): void {
  const tracked = new Set<object>();
  const registry: ObjectRegistry = {
    isRegistered: (object) => !!object && tracked.has(object),
    register: (object) => !!object && !tracked.has(object) && !!tracked.add(object),
    unregister: (object) => !!object && tracked.delete(object),
    get: () => [...tracked],
  };
  const manager = editor.UndoManager.getInstance() as { objectRegistry: ObjectRegistry };
  for (const object of manager.objectRegistry.get()) registry.register(object);
  manager.objectRegistry = registry;
}
