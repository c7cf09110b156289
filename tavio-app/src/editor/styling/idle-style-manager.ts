import type { Editor } from "grapesjs";

// The library's style manager follows every selection and style change to
// fill its panels with the selected element's rules, but its panels are never
// shown: the toolbar reads the element's computed style itself. It stops
// listening to the editor, which spares that work on every selection.
export function idleStyleManager(editor: Editor): void {
  (editor.StyleManager as unknown as { model: { stopListening(): void } }).model.stopListening();
}
