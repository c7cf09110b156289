import type { Component, Editor } from "grapesjs";

// The library builds a model and a view for every node of a page; three kinds
// of them the canvas never uses:
// - traits, which feed the library's trait panel (not shown); the ones it
//   gives by default only repeat attributes the element already has;
// - the buttons of the library's own bar over a selected element, which is
//   hidden: the canvas draws its own;
// - the child text model of an element that holds nothing but text: the
//   element keeps the text as its own content instead. On a page of headings
//   and paragraphs that is close to half of the models. Editing the text in
//   place turns it into child models again, as the editor does for any text.

export interface Definition {
  type?: string;
  traits?: unknown[];
  toolbar?: unknown[];
  content?: string;
  components?: Definition | Definition[];
}

// As the library writes a text model's content into the page.
export const escapeText = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

export function leanDefinitions(definitions: Definition | Definition[] | undefined): void {
  if (!definitions) return;
  for (const definition of Array.isArray(definitions) ? definitions : [definitions]) {
    definition.traits = [];
    definition.toolbar = [];
    const child = definition.components;
    if (definition.type === "text" && child && !Array.isArray(child) && child.type === "textnode") {
      definition.content = escapeText(child.content ?? "");
      delete definition.components;
    } else {
      leanDefinitions(child);
    }
  }
}

export function parseLean(editor: Editor): void {
  editor.on("parse:html", ({ output }: { output: { html?: Definition | Definition[] } }) => leanDefinitions(output.html));
  // The editor takes an edit in place in by clearing the element's content
  // and parsing what it holds, and a clearing empties the drawn element: a
  // second read of it while the first is taken in (a click away and a save at
  // once) finds nothing. So the text becomes, unseen, the child text model it
  // would have been, before the edit starts; the drawn element stays as it is.
  editor.on("rte:enable", (view: { model: Component; el: HTMLElement }) => {
    const { model, el } = view;
    if (!model.get("content") || model.components().length) return;
    model.set("content", "", { silent: true });
    model.components().add({ type: "textnode", content: el.textContent ?? "" }, { silent: true });
  });
}

// New children for a component, which may hold its text as content: that
// content goes first, or the children would be drawn after it.
export function replaceChildren(component: Component, html: string): void {
  component.set("content", "");
  component.components(html);
}
