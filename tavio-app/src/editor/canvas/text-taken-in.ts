import type { Editor } from "grapesjs";
import { readByLibrary } from "./inert-markup";

interface TextEditor {
  getContent(view: unknown, rte: unknown): Promise<string>;
}

// The markup with the library's own marks taken off its elements.
export function withoutLibraryMarks(markup: string): string {
  if (!markup.includes("data-gjs-") && !markup.includes("contenteditable")) return markup;
  // A template's content loads nothing.
  const template = document.createElement("template");
  template.innerHTML = markup;
  for (const element of Array.from(template.content.querySelectorAll("*"))) {
    for (const name of element.getAttributeNames()) if (readByLibrary(name.toLowerCase())) element.removeAttribute(name);
  }
  return template.innerHTML;
}

// Text edited in place is taken in from the drawn elements, which carry the
// marks the library writes on what it draws (a type, an editing flag). A
// page's own names of that kind were renamed when it was loaded, so every
// such name there is the library's: they are taken off before the text is
// parsed as page markup, which would keep them, renamed, in the saved page.
export function takeTextWithoutLibraryMarks(editor: Editor): void {
  const rte = editor.RichTextEditor as unknown as TextEditor;
  const libraryGetContent = rte.getContent;
  rte.getContent = async function (this: TextEditor, view, active) {
    return withoutLibraryMarks(await libraryGetContent.call(this, view, active));
  };
}
