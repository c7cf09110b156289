import type { Editor } from "grapesjs";

// While text is edited in place the library makes the element and every
// ancestor up to the body not draggable, so that a drag selects text instead
// of moving an element. An ancestor's change restyles all of its children: on
// a long page that is the whole page, in the very frame that shows the caret
// or the committed edit. The element itself changes at once; its ancestors
// follow once that frame is drawn, as the edit then stands.

interface TextView {
  el: HTMLElement;
  rteEnabled?: boolean;
  config: { draggableComponents?: boolean };
  toggleEvents(enable?: boolean): void;
}

function ancestorsOf(element: HTMLElement): HTMLElement[] {
  const found: HTMLElement[] = [];
  for (let node = element.parentElement; node && node.tagName !== "BODY"; node = node.parentElement) found.push(node);
  return found;
}

// The text views are the library's own, shared by every editor of the window.
let done = false;

export function dragLockAfterPaint(editor: Editor): void {
  const text = editor.Components.getType("text");
  if (done || !text) return;
  done = true;
  let view = text.view.prototype as TextView;
  while (!Object.hasOwn(view, "toggleEvents")) view = Object.getPrototypeOf(view);
  const libraryToggleEvents = view.toggleEvents;
  view.toggleEvents = function (this: TextView, enable) {
    const config = this.config;
    if (!config.draggableComponents) return libraryToggleEvents.call(this, enable);
    this.config = { ...config, draggableComponents: false };
    try {
      libraryToggleEvents.call(this, enable);
    } finally {
      this.config = config;
    }
    const element = this.el;
    element.draggable = !enable;
    const frameWindow = element.ownerDocument.defaultView;
    if (!frameWindow) return;
    frameWindow.requestAnimationFrame(() =>
      frameWindow.setTimeout(() => {
        // As the editing stands by then: a quick second toggle wins.
        const draggable = !this.rteEnabled;
        ancestorsOf(element).forEach((node) => (node.draggable = draggable));
      }, 0),
    );
  };
}
