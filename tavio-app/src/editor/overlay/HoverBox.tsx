import type { Component } from "grapesjs";
import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { documentBox, type Box } from "./overlay-geometry";

export interface HoverBoxProps {
  doc: Document;
  selectedComponent: Component | null;
  shown: boolean;
}

// Hover box of the element under the pointer, never of the selection or the
// overlay itself. It is drawn in the input's own task, so that the frame the
// browser draws right after the move already shows it, before any work the
// move leaves for after that frame; being a component of its own, a move
// draws the box alone and not the rest of the overlay.
export function HoverBox({ doc, selectedComponent, shown }: HoverBoxProps) {
  const [box, setBox] = useState<Box | null>(null);
  const body = doc.body;

  useEffect(() => {
    setBox(null);
    if (!body) return;
    let last: Element | null = null;
    const show = (next: Box | null) => flushSync(() => setBox(next));
    const clear = () => {
      if (!last) return;
      last = null;
      show(null);
    };
    const onMove = (event: MouseEvent) => {
      const target = event.target as Element | null;
      const selectedElement = selectedComponent?.getEl();
      if (
        !target?.closest ||
        target === doc.body ||
        target === doc.documentElement ||
        (selectedElement && selectedElement.contains(target)) ||
        target.closest("[data-overlay-ui]")
      ) {
        return clear();
      }
      if (target === last) return;
      last = target;
      show(documentBox(target));
    };
    doc.addEventListener("mousemove", onMove);
    doc.documentElement.addEventListener("mouseleave", clear);
    return () => {
      doc.removeEventListener("mousemove", onMove);
      doc.documentElement.removeEventListener("mouseleave", clear);
    };
  }, [doc, body, selectedComponent]);

  if (!shown || !box) return null;
  return (
    <div
      className="custom-hover-box"
      style={{ left: box.x, top: box.y, width: box.width, height: box.height, outlineWidth: 1 }}
    />
  );
}
