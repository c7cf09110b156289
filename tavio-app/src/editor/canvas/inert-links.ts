import { closestOf, nodeTypeOf, parentNodeOf } from "./page-dom";

// Nothing in the canvas follows a link or sends a form, whatever way the
// user tries it: a click, a middle click, Enter on a focused link (a click
// too), an image map's area, or a form's submission. Only the browser's
// default is stopped, never the event, which the library acts on.
const FOLLOWED = "a, area";

// The frame's nodes are of its own realm: they are told by their type.
function within(event: Event, selector: string): boolean {
  let node = event.target as Node | null;
  if (node && nodeTypeOf(node) !== Node.ELEMENT_NODE) node = parentNodeOf(node) as Node | null;
  return node !== null && nodeTypeOf(node) === Node.ELEMENT_NODE && closestOf(node, selector) !== null;
}

export function holdLinks(doc: Document): void {
  const hold = (type: string, selector: string | null) =>
    doc.addEventListener(
      type,
      (event) => {
        if (selector === null || within(event, selector)) event.preventDefault();
      },
      true,
    );
  hold("click", FOLLOWED);
  hold("auxclick", FOLLOWED);
  hold("submit", null);
}
