import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

// A new text puts the browser's caret at its end; the user's stays where it
// was, moved with the text around it, and the text stays scrolled as it was.
// Answers the call to make before such a text is set, given where a
// position of the old text stands in the new one.
export function useKeptSelection(
  textArea: RefObject<HTMLTextAreaElement>,
  content: string | null,
): (moved: (position: number) => number) => void {
  const kept = useRef<{ selection: [number, number] | null; scrollTop: number } | null>(null);

  useLayoutEffect(() => {
    const view = kept.current;
    kept.current = null;
    const area = textArea.current;
    if (!view || !area) return;
    if (view.selection) area.setSelectionRange(view.selection[0], view.selection[1]);
    area.scrollTop = view.scrollTop;
  }, [content, textArea]);

  return useCallback(
    (moved) => {
      const area = textArea.current;
      if (!area) return;
      const focused = area.ownerDocument.activeElement === area;
      kept.current = {
        selection: focused ? [moved(area.selectionStart), moved(area.selectionEnd)] : null,
        scrollTop: area.scrollTop,
      };
    },
    [textArea],
  );
}
