import type { Editor } from "grapesjs";

// Traits feed the library's trait panel, which the canvas does not show, and
// the ones it gives by default only repeat attributes the element already
// has; built as models for every element, they are much of a page's load.

interface Definition {
  traits?: unknown[];
  components?: Definition | Definition[];
}

function withoutTraits(definitions: Definition | Definition[] | undefined): void {
  if (!definitions) return;
  for (const definition of Array.isArray(definitions) ? definitions : [definitions]) {
    definition.traits = [];
    withoutTraits(definition.components);
  }
}

export function skipTraits(editor: Editor): void {
  editor.on("parse:html", ({ output }: { output: { html?: Definition | Definition[] } }) => withoutTraits(output.html));
}
