import { useEffect, useRef, useState } from "react";

// Which of the toolbar's popovers is open. A press outside the toolbar closes
// it, and so does Escape: it lies over the page, where it would take the
// next click meant for the canvas.
export function useOpenPopover<Key extends string>() {
  const [popover, setPopover] = useState<Key | null>(null);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!popover) return;
    const onDown = (event: MouseEvent) => {
      // The editor repeats the canvas frame's mouse events on the frame element;
      // a press inside the page is not one in the application's document.
      if (event.target instanceof HTMLIFrameElement) return;
      if (!root.current?.contains(event.target as Node)) setPopover(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setPopover(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [popover]);

  const toggle = (key: Key) => setPopover((open) => (open === key ? null : key));
  const close = () => setPopover(null);
  return { popover, toggle, close, root };
}
