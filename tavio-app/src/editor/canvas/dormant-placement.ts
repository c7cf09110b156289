import type { Component, Editor } from "grapesjs";

// The library draws a component by making a new element for it and puts the
// element at the child position of its index in the parent's collection. A
// run of page nodes not yet woken (dormant-markup.ts) is one component drawn
// as many nodes, and a woken node keeps the element already drawn; these
// patches of the library's views let both be:
// - a view may take an existing element instead of making one;
// - such a view keeps the element's children the first time it draws them,
//   when they are the run it was woken over;
// - a new view goes before the first drawn node of the components after it,
//   and is not moved when it is already there.

interface LibraryView {
  model: Component;
  el: Node;
  config: { frameView?: { model: unknown }; em?: { trigger(event: string, ...args: unknown[]): void; logError(error: unknown): void } };
  opts: { componentTypes?: { id: string; view: new (options: object) => LibraryView }[] };
  em?: { Components: { getTypes(): { id: string; view: new (options: object) => LibraryView }[] }; trigger(event: string, ...args: unknown[]): void; logError(error: unknown): void };
  collection: { indexOf(model: Component): number; at(index: number): Component; length: number };
  compView: new (options: object) => LibraryView;
  parentEl: Element;
  render(): LibraryView;
  _createElement(tagName: string): Node;
  updateContent(): void;
  addToCollection(model: Component, fragment: DocumentFragment | null, index?: number): Node;
}

interface Adoption {
  element: Element;
  keepChildren: boolean;
}

let adoption: Adoption | null = null;
const keepsChildrenOnce = new WeakSet<object>();

// The next element the library makes for a view of `element`'s tag is
// `element` itself; null ends the offer.
export function adoptNextElement(next: Adoption | null): void {
  adoption = next;
}

// The first drawn node of a component.
let firstNodeOf: (component: Component, frame: unknown) => Node | null | undefined = (component, frame) =>
  (component.getView(frame as never) as unknown as LibraryView | undefined)?.el;

function nextPlaced(view: LibraryView, model: Component): Node | null {
  const { collection, parentEl } = view;
  const frame = view.config.frameView?.model;
  for (let index = collection.indexOf(model) + 1; index < collection.length; index++) {
    const node = firstNodeOf(collection.at(index), frame);
    if (node && node.parentNode === parentEl) return node;
  }
  return null;
}

let patched = false;

// `runFirstNode` answers the first node of a run, which is not its view's element.
export function patchPlacement(
  editor: Editor,
  isRun: (component: Component) => boolean,
  runFirstNode: (run: Component) => Node | undefined,
): void {
  if (patched) return;
  patched = true;
  const viewElement = firstNodeOf;
  firstNodeOf = (component, frame) => (isRun(component) ? runFirstNode(component) : viewElement(component, frame));

  const componentView = editor.Components.getType("default").view.prototype as unknown as LibraryView;
  const libraryCreate = componentView._createElement;
  componentView._createElement = function (this: LibraryView, tagName: string) {
    const offered = adoption;
    if (offered && offered.element.localName === tagName) {
      adoption = null;
      if (offered.keepChildren) keepsChildrenOnce.add(this);
      return offered.element;
    }
    return libraryCreate.call(this, tagName);
  };
  const libraryUpdateContent = componentView.updateContent;
  componentView.updateContent = function (this: LibraryView) {
    if (keepsChildrenOnce.delete(this)) return;
    libraryUpdateContent.call(this);
  };

  // The library's own adding of a view, but for where it puts the element.
  const componentsView = (editor.Components as unknown as { ComponentsView: { prototype: LibraryView } }).ComponentsView
    .prototype;
  const libraryAdd = componentsView.addToCollection;
  componentsView.addToCollection = function (this: LibraryView, model, fragment, index) {
    if (fragment || index === undefined) return libraryAdd.call(this, model, fragment, index);
    const { config, opts, em } = this;
    const frameView = config.frameView;
    const sameFrameView = frameView?.model
      ? (model.getView(frameView.model as never) as unknown as LibraryView | undefined)
      : undefined;
    const types = opts.componentTypes || em?.Components.getTypes() || [];
    const type = (model.get("type") as string) || "default";
    const ViewType = types.find((entry) => entry.id == type)?.view ?? this.compView;
    const view = sameFrameView || new ViewType({ model, config, componentTypes: types });
    let rendered: Node;
    try {
      rendered = view.render().el;
    } catch (error) {
      rendered = document.createTextNode("");
      em?.logError(error);
    }
    const before = nextPlaced(this, model);
    const empty = rendered.nodeType === Node.DOCUMENT_FRAGMENT_NODE && !rendered.firstChild;
    const inPlace = rendered.parentNode === this.parentEl && rendered.nextSibling === before;
    if (!empty && !inPlace) this.parentEl.insertBefore(rendered, before);
    if (!(model as unknown as { opt: { temporary?: boolean } }).opt.temporary) em?.trigger("component:mount", model);
    return rendered;
  };
}
