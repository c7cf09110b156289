import type { Component, ComponentDefinition, Editor, ToHTMLOptions } from "grapesjs";
import { escapeText, leanDefinitions, type Definition } from "./lean-definitions";
import { batchAfterFrame } from "./after-frame";
import { flushOnInputIn } from "./before-input";
import { adoptNextElement, patchPlacement } from "./dormant-placement";
import { parseLoadedPage, type HeldParts } from "./inert-markup";
import { drawnShape, notePageOrder, writeInPageOrder } from "./page-attribute-order";
import { firstChildOf, nextSiblingOf, nodeTypeOf, parentNodeOf } from "./page-dom";
import { eachClassAndId } from "./markup-names";
import { isPlainMarkup, RunMarks } from "./run-marks";
import { anchorUndoPositions } from "./undo-anchors";

// A page is drawn as its inert, already parsed markup, and the library's
// models and views are made only for the parts the user points into or the
// editor needs: building them for every node of a long page costs seconds.
// A run of sibling nodes not yet needed is one component that draws those
// nodes as they are and writes them back as they are. Waking a node of a run
// splits the run around it and makes the node a real component, built on the
// very element that is drawn, so the page neither moves nor flickers and an
// event aimed at the element still finds it.

export const DORMANT_TYPE = "dormant";

// The node woken, when its subtree holds up to this many elements, wakes
// whole (as the library would have parsed it); a larger one, and each
// element on the way to it, wakes as its own element over a run of its
// children, unless text of its own makes it one text to edit.
const WHOLE_SUBTREE = 24;

// What separates the names of a class attribute.
const ASCII_WHITESPACE = /[\t\n\f\r ]+/;

interface RunNodes {
  nodes: Node[];
  // Drawn already where the run stands: its first drawing leaves them there.
  placed: boolean;
  // The run drawing them, once it is made.
  run?: Component;
}

const runs = new WeakMap<Component, RunNodes>();
// The nodes each top node of a run is one of. Entered once per node: a wake
// splits a long run without entering its other nodes anew.
const runOfNode = new WeakMap<Node, RunNodes>();
// Nodes handed to a run by its definition, until the run is made.
const pending = new Map<string, RunNodes>();
let nextToken = 0;
let waking = 0;

// Whether the editor's events come from a wake, which changes nothing of the page.
export const isWaking = () => waking > 0;

function entered(nodes: Node[], placed: boolean): RunNodes {
  const found: RunNodes = { nodes, placed };
  for (const node of nodes) runOfNode.set(node, found);
  return found;
}

function definitionFor(found: RunNodes): Definition {
  const token = String(nextToken++);
  pending.set(token, found);
  return { type: DORMANT_TYPE, run: token } as Definition;
}

// The definition of a run drawing `nodes`.
export const dormantRun = (nodes: Node[], placed = false): Definition => definitionFor(entered(nodes, placed));

const isDormant = (component: Component | undefined | null) => component?.get("type") === DORMANT_TYPE;

function runOf(run: Component): RunNodes {
  let found = runs.get(run);
  if (!found) {
    const token = run.get("run") as string | undefined;
    found = (token !== undefined && pending.get(token)) || { nodes: [], placed: false };
    if (token !== undefined) pending.delete(token);
    setRun(run, found);
  }
  return found;
}

function setRun(run: Component, found: RunNodes): void {
  runs.set(run, found);
  found.run = run;
}

// A text node as the browser writes it, which names a no-break space.
const markupOfText = (text: string) => escapeText(text).replace(/\u00a0/g, "&nbsp;");

// The markup of nodes as the browser writes it, which for the page's own
// markup is the text it was parsed from.
export function markupOf(nodes: readonly Node[]): string {
  let markup = "";
  for (const node of nodes) {
    if (node.nodeType === Node.ELEMENT_NODE) markup += (node as Element).outerHTML;
    else if (node.nodeType === Node.TEXT_NODE) markup += markupOfText((node as Text).data);
    else if (node.nodeType === Node.COMMENT_NODE) markup += `<!--${(node as Comment).data}-->`;
  }
  return markup;
}

// The top node of the run that holds `node`, when a run holds it.
function dormantTop(node: Node | null): Node | null {
  for (let at = node; at; at = parentNodeOf(at)) if (runOfNode.get(at)?.run) return at;
  return null;
}

const isAsleep = (node: Node | null) => dormantTop(node) !== null;

interface ParserHtml {
  compTypes: unknown;
  parseNode(node: Node, options?: Record<string, unknown>): Definition;
}

// Walked rather than copied from the live list, which costs several times more on a long one.
function childrenOf(element: Element): Node[] {
  const children: Node[] = [];
  for (let child = firstChildOf(element); child; child = nextSiblingOf(child)) children.push(child);
  return children;
}

function holdsText(element: Element): boolean {
  for (let child = firstChildOf(element); child; child = nextSiblingOf(child)) {
    if (nodeTypeOf(child) === Node.TEXT_NODE && (child as Text).data.trim()) return true;
  }
  return false;
}

// Whether more than `limit` elements lie under `element`; counts no further.
function holdsMoreElements(element: Element, limit: number): boolean {
  let count = 0;
  let at: Node | null = firstChildOf(element);
  while (at) {
    if (nodeTypeOf(at) === Node.ELEMENT_NODE && ++count > limit) return true;
    let next: Node | null = firstChildOf(at);
    for (let up: Node | null = at; !next && up && up !== element; up = parentNodeOf(up)) next = nextSiblingOf(up);
    at = next;
  }
  return false;
}

// The element's definition as the library parses it; for a large subtree,
// or one on the way to the node being woken, the element alone over a run of
// its children, which stay where they are: the library would draw them anew,
// and the node pressed would no longer be the one the click after it reaches.
function definitionOf(editor: Editor, element: Element, onTheWay: boolean): { definition: Definition; keepsChildren: boolean } {
  const parser = (editor.Parser as unknown as { parserHtml: ParserHtml }).parserHtml;
  parser.compTypes = editor.Components.getTypes();
  const config = editor.Parser.getConfig() as { optionsHtml?: Record<string, unknown> };
  const options = { ...config, ...config.optionsHtml };
  const whole = (!onTheWay && !holdsMoreElements(element, WHOLE_SUBTREE)) || holdsText(element);
  const definition = parser.parseNode(element, whole ? options : { ...options, skipChildren: true });
  leanDefinitions(definition);
  if (whole) return { definition, keepsChildren: false };
  definition.components = [dormantRun(childrenOf(element), true)];
  return { definition, keepsChildren: true };
}

// Makes the top node of its run a real component in the run's place.
function wakeTop(top: Element, target: Element): boolean {
  const found = runOfNode.get(top)!;
  const run = found.run!;
  const parent = run.parent();
  const editor = run.em?.getEditor() as Editor | undefined;
  if (!parent || !editor) return false;
  const at = found.nodes.indexOf(top);
  const before = found.nodes.slice(0, at);
  const after = found.nodes.slice(at + 1);
  runOfNode.delete(top);
  // The run keeps its place as the part before the node, so that whatever
  // refers to it (the undo of a change beside it) stays where it was. The
  // longer part keeps the entries of its nodes.
  let afterRun: RunNodes | null = null;
  if (before.length >= after.length) {
    Object.assign(found, { nodes: before, placed: false });
    if (after.length) afterRun = entered(after, true);
  } else {
    setRun(run, entered(before, false));
    afterRun = Object.assign(found, { nodes: after, placed: true, run: undefined });
  }
  const { definition, keepsChildren } = definitionOf(editor, top, top !== target);
  const definitions = [definition, ...(afterRun ? [definitionFor(afterRun)] : [])];
  const shape = drawnShape(top, !keepsChildren);
  const collection = parent.components();
  let woken: Component | undefined;
  editor.UndoManager.skip(() => {
    adoptNextElement({ element: top, keepChildren: keepsChildren });
    try {
      const added = collection.add(definitions as never, { at: collection.indexOf(run) + 1 }) as unknown;
      woken = (added as Component[])[0];
    } finally {
      adoptNextElement(null);
    }
  });
  if (woken) notePageOrder(woken, shape);
  const element = woken?.getEl();
  // A type that makes its element its own way drew a new one in its place.
  if (element && element !== top) top.remove();
  return !!woken;
}

// Wakes whatever run holds `node`, down to the node's own element.
export function wake(node: Node | null): void {
  const target = node && node.nodeType !== Node.ELEMENT_NODE ? node.parentElement : (node as Element | null);
  if (!target) return;
  waking++;
  try {
    for (let top = dormantTop(target); top; top = dormantTop(target)) {
      if (top.nodeType !== Node.ELEMENT_NODE || !wakeTop(top as Element, target)) return;
    }
  } finally {
    waking--;
  }
}

// A page's body as one run of its inert parse. Its style elements are left
// out: the page's styles are the editor's style rules. What the inert parse
// renamed goes into `held`.
export function dormantPage(bodyHtml: string, held: HeldParts, pageAddress: string | null): ComponentDefinition {
  const body = parseLoadedPage(bodyHtml, held, pageAddress);
  body.querySelectorAll("style").forEach((style) => style.remove());
  return dormantRun(Array.from(body.childNodes)) as ComponentDefinition;
}

// What the pointer comes to is woken before the library looks for its
// component. What it only passes over is woken once the frame that shows the
// pass is drawn, since a wake on a long page takes longer than a frame; but
// before any key or press, in the frame or in the window, so that what they
// do meets the page as if it had been woken at once. While a button is held
// (a drag) it is woken at once: the drag looks for the component under it.
export function wakeOnPointer(doc: Document, appWindow: Window): () => void {
  const passed = batchAfterFrame<Node>((nodes) => nodes.forEach((node) => node.isConnected && wake(node)));
  const onOver = (event: Event) => {
    if ((event as MouseEvent).buttons) wake(event.target as Node);
    else passed.put("pointed", event.target as Node);
  };
  const onPress = (event: Event) => wake(event.target as Node);
  const windows = [doc.defaultView, appWindow].filter((view): view is Window => !!view);
  const stopFlushing = flushOnInputIn(windows, () => passed.flush());
  doc.addEventListener("mouseover", onOver, true);
  doc.addEventListener("mousedown", onPress, true);
  return () => {
    passed.cancel();
    stopFlushing();
    doc.removeEventListener("mouseover", onOver, true);
    doc.removeEventListener("mousedown", onPress, true);
  };
}

interface ViewOptions {
  model: Component;
  config: { frameView?: unknown };
}

interface RunView {
  model: Component;
  el: DocumentFragment;
  frameView?: unknown;
  stopListening(): void;
}

interface CssGenerator {
  compCls: string[];
  ids: string[];
  buildFromModel(model: Component, options?: unknown): string;
}

export function installDormantMarkup(editor: Editor): void {
  patchPlacement(editor, isDormant, (run) => runOf(run).nodes[0]);
  anchorUndoPositions(editor);
  writeInPageOrder(editor);

  // The editor's CSS export keeps the rules of classes and ids in use: those
  // inside runs count too.
  const css = editor.CodeManager.getGenerator("css") as CssGenerator;
  const libraryBuild = css.buildFromModel;
  css.buildFromModel = function (this: CssGenerator, model, options) {
    if (!isDormant(model)) return libraryBuild.call(this, model, options);
    // Read as attribute text: a long page holds tens of thousands of elements.
    const classes = new Set<string>();
    const ids = new Set<string>();
    const add = (attribute: "class" | "id", value: string) => {
      if (attribute === "id") {
        if (value) ids.add(value);
        return;
      }
      for (const name of value.split(ASCII_WHITESPACE)) if (name) classes.add(name);
    };
    const collect = (element: Element) => {
      add("class", element.getAttribute("class") ?? "");
      add("id", element.getAttribute("id") ?? "");
    };
    // What the export left under marks is read from its text, written once already.
    const exported = (options as { runMarks?: RunMarks } | undefined)?.runMarks?.runOf(model);
    exported?.marked.forEach((markup) => eachClassAndId(markup, add));
    for (const node of exported?.written ?? runOf(model).nodes) {
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      collect(node as Element);
      for (const found of (node as Element).querySelectorAll("[class], [id]")) collect(found);
    }
    classes.forEach((name) => this.compCls.push(`.${name}`));
    ids.forEach((id) => this.ids.push(`#${id}`));
    return "";
  };

  // A search of the page finds what runs hold too: what it finds is woken.
  const componentModel = editor.Components.getType("default").model.prototype as unknown as {
    find(query: string): Component[];
    getEl(): Element | undefined;
  };
  if (!Object.hasOwn(componentModel, "dormantFind")) {
    const libraryFind = componentModel.find;
    Object.assign(componentModel, {
      dormantFind: true,
      find(this: typeof componentModel, query: string) {
        const root = this.getEl();
        root?.querySelectorAll?.(query).forEach((found) => isAsleep(found) && wake(found));
        return libraryFind.call(this, query);
      },
    });
  }

  const defaultType = editor.Components.getType("default");
  const baseView = Object.getPrototypeOf(defaultType.view.prototype).constructor as {
    extend(properties: object): unknown;
  };
  const baseModel = defaultType.model.prototype as unknown as { clone(options?: unknown): Component };
  editor.Components.addType(DORMANT_TYPE, {
    model: {
      defaults: {
        tagName: "",
        selectable: false,
        hoverable: false,
        draggable: false,
        droppable: false,
        copyable: false,
        layerable: false,
        traits: [],
        toolbar: [],
      },
      // A save's export leaves the plain markup of the run's nodes out, under marks.
      toHTML(this: Component, options?: ToHTMLOptions & { runMarks?: RunMarks }) {
        const { nodes } = runOf(this);
        const marks = options?.runMarks;
        if (!(marks instanceof RunMarks)) return markupOf(nodes);
        let markup = "";
        let plain = "";
        const marked: string[] = [];
        const written: Node[] = [];
        const markPlain = () => {
          if (!plain) return;
          markup += marks.mark(plain);
          marked.push(plain);
          plain = "";
        };
        for (const node of nodes) {
          const text = markupOf([node]);
          if (isPlainMarkup(text)) {
            plain += text;
            continue;
          }
          markPlain();
          markup += text;
          written.push(node);
        }
        markPlain();
        marks.noteRun(this, marked, written);
        return markup;
      },
      clone(this: Component, options?: unknown) {
        const copy = baseModel.clone.call(this, options);
        setRun(copy, entered(runOf(this).nodes.map((node) => node.cloneNode(true)), false));
        return copy;
      },
    },
    view: baseView.extend({
      // The run's nodes are its drawing; they come as a fragment, put in by its parent.
      _ensureElement(this: RunView) {
        this.el = document.createDocumentFragment();
      },
      initialize(this: RunView, options: ViewOptions) {
        this.frameView = options.config.frameView;
        const views = (this.model as unknown as { views: unknown[] }).views;
        (this.model as unknown as { view: unknown }).view = this;
        if (this.frameView) views.push(this);
      },
      render(this: RunView) {
        const found = runOf(this.model);
        if (found.placed) found.placed = false;
        else this.el.append(...found.nodes);
        return this;
      },
      remove(this: RunView) {
        this.stopListening();
        const views = (this.model as unknown as { views: unknown[] }).views;
        if (views.includes(this)) views.splice(views.indexOf(this), 1);
        for (const node of runOf(this.model).nodes) node.parentNode?.removeChild(node);
        return this;
      },
      delegateEvents() {
        return this;
      },
      undelegateEvents() {
        return this;
      },
    }) as never,
  });
}
