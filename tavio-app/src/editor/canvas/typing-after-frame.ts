import type { Editor } from "grapesjs";
import type { FrameBatch } from "./after-frame";
import { batchUntilInput } from "./before-input";

interface TextView {
  cid: string;
  em: object;
  onInput(): void;
  libraryOnInput(): void;
}

const batches = new WeakMap<object, FrameBatch<TextView>>();

// Text typed in place tells the editor of its change on every letter, and
// the editor's followers then place the selection's box, badge and text bar
// again, read the selection's styles and report the edit, each reading the
// page's layout afresh. None of that shows the letter: it runs once the
// frame that shows it is drawn, or at once when another input comes first.
export function followTypingAfterFrame(editor: Editor): void {
  const textView = editor.Components.getType("text")!.view.prototype as unknown as TextView;
  if (!Object.hasOwn(textView, "libraryOnInput")) {
    Object.assign(textView, {
      libraryOnInput: textView.onInput,
      onInput(this: TextView) {
        const batch = batches.get(this.em);
        if (batch) batch.put(this.cid, this);
        else this.libraryOnInput();
      },
    });
  }
  const batch = batchUntilInput<TextView>(editor, (views) => views.forEach((view) => view.libraryOnInput()));
  batches.set(editor.getModel(), batch);
  // The text is taken in with what its followers have seen of it.
  editor.on("rte:disable", batch.flush);
}
