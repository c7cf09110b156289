import type { Editor } from "grapesjs";
import { batchAfterFrame } from "./after-frame";

interface TextEditing {
  el?: HTMLElement;
  enabled?: boolean;
  updateActiveActions?: () => void;
}

// The text bar shows which styles hold at the caret, and the library reads
// them again (one query of the document per button) after every key let go,
// in the task that then also takes the next key in. A typed letter changes
// none of them: they are read once the frame that shows the letter is drawn.
export function readTextStatesAfterFrame(editor: Editor): void {
  let stop = () => {};
  editor.on("rte:enable", (_view: unknown, rte: TextEditing | undefined) => {
    stop();
    const element = rte?.el;
    const read = rte?.updateActiveActions;
    if (!rte || !element || !read) return;
    element.removeEventListener("keyup", read);
    const later = batchAfterFrame<true>(() => {
      if (rte.enabled) read();
    });
    const onKeyUp = () => later.put("states", true);
    element.addEventListener("keyup", onKeyUp);
    stop = () => {
      element.removeEventListener("keyup", onKeyUp);
      later.cancel();
      stop = () => {};
    };
  });
  editor.on("rte:disable", () => stop());
}
