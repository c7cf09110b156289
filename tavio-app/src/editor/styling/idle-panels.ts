import type { Editor } from "grapesjs";

// The library's style and trait managers follow every selection to fill
// their panels with the selected element's rules and attributes, but those
// panels are never shown: the toolbar reads the element's computed style
// itself and edits attributes through the component. They stop listening to
// the editor, which spares that work on every selection.
export function idleLibraryPanels(editor: Editor): void {
  (editor.StyleManager as unknown as { model: { stopListening(): void } }).model.stopListening();
  (editor.TraitManager as unknown as { state: { stopListening(): void } }).state.stopListening();
}
