import type { Component } from "grapesjs";
import { memo, useEffect, useState, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";
import { useCurrentEditor } from "../styling/current-editor";
import { ensureFrameStyle, followLayout, useFrameLayer } from "./frame-layer";
import {
  MARGIN_COLOUR,
  PADDING_COLOUR,
  SELECTION_COLOUR,
  SIDES,
  boxMoved,
  documentBox,
  draggedSpacing,
  handlePlacement,
  leadingInteger,
  spacingChange,
  type Box,
  type SpacingProperty,
} from "./overlay-geometry";

const HANDLE_CSS = `
.sc-handle { transition: transform 0.15s, background-color 0.15s; }
.sc-handle:hover { transform: scale(1.3); }
.sc-handle.dragging { transform: scale(1.3); background: ${SELECTION_COLOUR} !important; }
`;

const PROPERTIES: SpacingProperty[] = SIDES.flatMap((side) => [`margin-${side}`, `padding-${side}`] as SpacingProperty[]);

export interface SpacingControlsProps {
  selectedComponent: Component | null;
}

const title = (property: SpacingProperty) => {
  const [kind, side] = property.split("-");
  return `${kind === "margin" ? "Margin" : "Padding"} ${side}`;
};

// Eight handles on the selected element with which its margins and paddings are dragged.
export const SpacingControls = memo(function SpacingControls({ selectedComponent }: SpacingControlsProps) {
  const editor = useCurrentEditor();
  const doc = editor?.Canvas.getDocument() ?? null;
  const layer = useFrameLayer(doc?.body ?? null, 9999, "spacing-controls-layer");
  const [box, setBox] = useState<Box | null>(null);
  const [dragged, setDragged] = useState<SpacingProperty | null>(null);

  useEffect(() => {
    if (doc?.head) ensureFrameStyle(doc, "spacing-controls-styles", HANDLE_CSS, false);
  }, [doc]);

  // Follows the element after each change that can move it, also while it has none (it may come back).
  useEffect(() => {
    setBox(null);
    const view = doc?.defaultView;
    if (!selectedComponent || !view) return;
    let stored: Box | null = null;
    return followLayout(view, () => {
      const element = selectedComponent.getEl();
      const next = element ? documentBox(element) : null;
      if (boxMoved(stored, next)) {
        stored = next;
        setBox(next);
      }
    });
  }, [selectedComponent, doc]);

  const startDrag = (property: SpacingProperty, event: ReactMouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
    const component = selectedComponent;
    const element = component?.getEl();
    const view = doc?.defaultView;
    if (!component || !element || !view) return;
    setDragged(property);
    const own = (component.getStyle() as Record<string, unknown>)[property];
    const start = leadingInteger(typeof own === "string" && own ? own : view.getComputedStyle(element).getPropertyValue(property));
    // Screen positions, as the frame itself may move during the drag (the
    // save bar appears on the first change); divided by the canvas zoom.
    const frame = view.frameElement;
    const scale = frame ? frame.getBoundingClientRect().width / view.innerWidth || 1 : 1;
    const startX = event.screenX;
    const startY = event.screenY;
    const onMove = (move: MouseEvent) => {
      const change = spacingChange(property, (move.screenX - startX) / scale, (move.screenY - startY) / scale);
      component.addStyle({ [property]: draggedSpacing(start, change) });
    };
    const onUp = () => {
      view.removeEventListener("mousemove", onMove);
      view.removeEventListener("mouseup", onUp);
      setDragged(null);
    };
    view.addEventListener("mousemove", onMove);
    view.addEventListener("mouseup", onUp);
  };

  if (!layer || !box || !selectedComponent) return null;
  return createPortal(
    <>
      {PROPERTIES.map((property) => {
        const place = handlePlacement(property, box);
        const vertical = property.endsWith("top") || property.endsWith("bottom");
        return (
          <div
            key={property}
            title={title(property)}
            data-spacing={property}
            className={dragged === property ? "sc-handle dragging" : "sc-handle"}
            onMouseDown={(event) => startDrag(property, event)}
            onClick={(event) => event.stopPropagation()}
            style={{
              position: "absolute",
              ...place,
              borderRadius: 2,
              background: property.startsWith("margin") ? MARGIN_COLOUR : PADDING_COLOUR,
              cursor: vertical ? "ns-resize" : "ew-resize",
              zIndex: 100,
              pointerEvents: "auto",
              boxShadow: "0 0 0 0.5px white, 0 1px 2px rgba(0,0,0,0.15)",
            }}
          />
        );
      })}
    </>,
    layer,
  );
});
