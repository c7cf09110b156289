import type { Editor, Selector, Selectors } from "grapesjs";

// A new component puts its classes into a collection of its own, which
// nothing listens to yet. The library adds them with an event per class that
// every other collection holding the same class is called for: on a page
// whose elements share utility classes, the load costs the square of their
// number. This is the library's own set-up of the classes, adding them
// silently while no view of the component listens; then it is the library's.

interface ClassedComponent {
  view?: unknown;
  views?: unknown[];
  get(name: string): unknown;
  set(name: string, value: unknown, options?: unknown): unknown;
  normalizeClasses(names: string[]): Selector[];
  __upSymbCls(): void;
  stopListening(target: unknown, event: string, callback: unknown): void;
  listenTo(target: unknown, event: string, callback: unknown): void;
  initClasses(model?: unknown, value?: unknown, options?: unknown): ClassedComponent;
}

// The component classes are the library's own, shared by every editor of the window.
let done = false;

export function addClassesQuietly(editor: Editor): void {
  if (done) return;
  done = true;
  // The class that defines the set-up, which every type of component extends.
  let component = editor.Components.getType("default").model.prototype as ClassedComponent;
  while (!Object.hasOwn(component, "initClasses")) component = Object.getPrototypeOf(component);
  const makeSelectors = editor.Selectors.getAll().constructor as new (models: Selector[]) => Selectors;
  const libraryInitClasses = component.initClasses;
  component.initClasses = function (this: ClassedComponent, model, value, options = {}) {
    // A component drawn already has a view listening for its classes.
    if (this.view || this.views?.length) return libraryInitClasses.call(this, model, value, options);
    const { class: classAttribute, ...otherAttributes } = (this.get("attributes") ?? {}) as Record<string, unknown>;
    const names = (this.get("classes") || classAttribute || []) as string | string[];
    this.stopListening(this, "change:classes", this.initClasses);
    const classes = this.normalizeClasses(typeof names === "string" ? names.split(" ") : names);
    const selectors = new makeSelectors([]);
    this.set("classes", selectors, options);
    selectors.add(classes, { silent: true });
    selectors.on("add remove reset", this.__upSymbCls);
    if (classAttribute && classes.length) this.set("attributes", otherAttributes);
    this.listenTo(this, "change:classes", this.initClasses);
    return this;
  };
}
