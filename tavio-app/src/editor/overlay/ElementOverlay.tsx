import type { Component, Editor } from "grapesjs";
import { Copy, Move, Trash2, type LucideIcon } from "lucide-react";
import { useEffect, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from "react";
import { createPortal } from "react-dom";
import { IconButton } from "../../ui/IconButton";
import { styleNumber } from "../styling/selection-facts";
import { addChildAt, componentOfElement, imageFrameOf } from "../styling/component-lookups";
import { ensureFrameStyle, followLayout, useFrameLayer } from "./frame-layer";
import { HoverBox } from "./HoverBox";
import {
  SELECTION_COLOUR,
  boxMoved,
  documentBox,
  dropPosition,
  pannedOffsets,
  selectionLabel,
  type Box,
  type DropPosition,
} from "./overlay-geometry";

const OVERLAY_CSS = `
.custom-selection-box { position: absolute; pointer-events: none; outline: 2px solid ${SELECTION_COLOUR}; outline-offset: -2px; z-index: 9998; }
.custom-hover-box { position: absolute; pointer-events: none; outline: 1px dashed ${SELECTION_COLOUR}; outline-offset: -1px; z-index: 9997; }
.custom-drop-indicator { position: absolute; height: 2px; background: ${SELECTION_COLOUR}; pointer-events: none; z-index: 10001; }
`;

export interface ElementOverlayProps {
  editor: Editor;
  selectedComponent: Component | null;
  onDelete?: (component: Component) => void;
}

interface DropLine {
  x: number;
  y: number;
  width: number;
}

const boxStyle = (box: Box): CSSProperties => ({ left: box.x, top: box.y, width: box.width, height: box.height });

function BarButton({
  title,
  icon: Icon,
  onClick,
  onMouseDown,
  cursor = "pointer",
}: {
  title: string;
  icon: LucideIcon;
  onClick?: () => void;
  onMouseDown?: (event: ReactMouseEvent) => void;
  cursor?: string;
}) {
  return (
    <IconButton
      title={title}
      onMouseDown={onMouseDown}
      onClick={(event) => {
        // The editor would otherwise select the page body under the bar.
        event.stopPropagation();
        event.preventDefault();
        onClick?.();
      }}
      style={{
        width: 30,
        height: 30,
        padding: 0,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: "transparent",
        border: "none",
        color: "white",
        cursor,
      }}
    >
      <Icon size={18} strokeWidth={2} color="white" />
    </IconButton>
  );
}

// The application's own selection chrome inside the canvas frame: hover and
// selection boxes, the action bar with Move, Duplicate and Delete, and image
// panning inside an image frame.
export function ElementOverlay({ editor, selectedComponent, onDelete }: ElementOverlayProps) {
  const doc = editor.Canvas.getDocument() ?? null;
  const body = doc?.body ?? null;
  const layer = useFrameLayer(body, 9998);
  const [selectionBox, setSelectionBox] = useState<Box | null>(null);
  const [label, setLabel] = useState("");
  const [moving, setMoving] = useState(false);
  const [panning, setPanning] = useState(false);
  const [dropLine, setDropLine] = useState<DropLine | null>(null);

  useEffect(() => {
    if (doc?.head) ensureFrameStyle(doc, "custom-selection-styles", OVERLAY_CSS, true);
  }, [editor, doc]);

  // Follows the selected element after each change that can move it; a still element changes nothing.
  useEffect(() => {
    setSelectionBox(null);
    setLabel("");
    const view = doc?.defaultView;
    if (!selectedComponent || !view) return;
    let stored: Box | null = null;
    return followLayout(view, () => {
      const element = selectedComponent.getEl();
      if (!element) {
        setSelectionBox(null);
        return false;
      }
      setLabel(selectionLabel(element));
      const next = documentBox(element);
      if (boxMoved(stored, next)) {
        stored = next;
        setSelectionBox(next);
      }
    });
  }, [selectedComponent, doc]);

  // Panning an image inside its frame; the editor must not start a selection or drag meanwhile.
  useEffect(() => {
    const view = doc?.defaultView;
    if (!doc?.body || !view || !selectedComponent) return;
    const onDown = (event: MouseEvent) => {
      if (event.button !== 0) return;
      const frame = imageFrameOf(selectedComponent);
      const frameElement = frame?.getEl();
      const target = event.target as Element | null;
      if (!frame || !frameElement || !target?.closest || !frameElement.contains(target)) return;
      if (target.closest("[data-overlay-ui]") || target.closest(".sc-handle")) return;
      event.preventDefault();
      event.stopPropagation();
      setPanning(true);
      const rect = frameElement.getBoundingClientRect();
      const style = frame.getStyle() as Record<string, unknown>;
      const start = { x: styleNumber(style["--img-x"], 0), y: styleNumber(style["--img-y"], 0) };
      const onPointerMove = (move: MouseEvent) => {
        const { x, y } = pannedOffsets(start, { dx: move.clientX - event.clientX, dy: move.clientY - event.clientY }, rect);
        frame.addStyle({ "--img-x": `${x}%`, "--img-y": `${y}%` });
      };
      const onUp = () => {
        view.removeEventListener("mousemove", onPointerMove);
        view.removeEventListener("mouseup", onUp);
        setPanning(false);
      };
      view.addEventListener("mousemove", onPointerMove);
      view.addEventListener("mouseup", onUp);
    };
    doc.addEventListener("mousedown", onDown, true);
    return () => doc.removeEventListener("mousedown", onDown, true);
  }, [doc, body, selectedComponent]);

  const startMove = (event: ReactMouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const component = selectedComponent;
    const element = component?.getEl();
    const view = doc?.defaultView;
    if (!component || !element || !doc || !view) return;
    setMoving(true);
    const rect = element.getBoundingClientRect();
    const ghost = element.cloneNode(true) as HTMLElement;
    ghost.removeAttribute("id");
    Object.assign(ghost.style, {
      position: "fixed",
      left: `${rect.left}px`,
      top: `${rect.top}px`,
      width: `${rect.width}px`,
      margin: "0",
      opacity: "0.5",
      pointerEvents: "none",
      zIndex: "10001",
    });
    doc.body.appendChild(ghost);
    const startX = event.clientX;
    const startY = event.clientY;
    let target: { component: Component; position: DropPosition } | null = null;

    const onMove = (move: MouseEvent) => {
      ghost.style.transform = `translate(${move.clientX - startX}px, ${move.clientY - startY}px)`;
      ghost.style.display = "none";
      const under = doc.elementFromPoint(move.clientX, move.clientY);
      ghost.style.display = "";
      if (!under || element.contains(under) || under.closest(".spacing-controls-layer, [data-overlay-ui]")) {
        target = null;
        setDropLine(null);
        return;
      }
      const underRect = under.getBoundingClientRect();
      const position = dropPosition(move.clientY, underRect);
      setDropLine({
        x: underRect.left + view.scrollX,
        y: (position === "before" ? underRect.top : underRect.bottom) + view.scrollY,
        width: underRect.width,
      });
      const found = componentOfElement(editor, under);
      target = found && found !== component ? { component: found, position } : null;
    };
    const onUp = () => {
      doc.removeEventListener("mousemove", onMove);
      doc.removeEventListener("mouseup", onUp);
      ghost.remove();
      setMoving(false);
      setDropLine(null);
      const parent = target?.component.parent();
      if (!target || !parent) return;
      const index = target.component.index();
      component.move(parent, { at: target.position === "before" ? index : index + 1 });
    };
    doc.addEventListener("mousemove", onMove);
    doc.addEventListener("mouseup", onUp);
  };

  const duplicate = () => {
    const component = selectedComponent;
    const parent = component?.parent();
    if (!component || !parent) return;
    editor.select(addChildAt(parent, component.clone(), component.index() + 1));
  };

  const remove = () => {
    const component = selectedComponent;
    if (!component) return;
    onDelete?.(component);
    component.remove();
    editor.selectRemove(component);
  };

  if (!layer) return null;
  const showBoxes = !moving && !panning;
  return createPortal(
    <>
      {doc && <HoverBox doc={doc} selectedComponent={selectedComponent} shown={showBoxes} />}
      {showBoxes && selectionBox && (
        <>
          <div className="custom-selection-box" style={{ ...boxStyle(selectionBox), outlineWidth: 2 }} />
          <div
            data-overlay-ui="true"
            style={{
              position: "absolute",
              left: selectionBox.x + selectionBox.width,
              top: selectionBox.y,
              transform: "translate(-100%, -100%)",
              zIndex: 10000,
              pointerEvents: "auto",
              display: "flex",
              alignItems: "center",
              height: 30,
              background: SELECTION_COLOUR,
            }}
          >
            <span
              data-testid="selection-label"
              style={{
                color: "white",
                fontFamily: "'DM Sans', -apple-system, sans-serif",
                fontSize: 11,
                fontWeight: 600,
                padding: "0 10px",
                whiteSpace: "nowrap",
                textTransform: "uppercase",
                letterSpacing: "0.3px",
              }}
            >
              {label}
            </span>
            <BarButton title="Move" icon={Move} cursor="move" onMouseDown={startMove} />
            <BarButton title="Duplicate" icon={Copy} onClick={duplicate} />
            <BarButton title="Delete" icon={Trash2} onClick={remove} />
          </div>
        </>
      )}
      {dropLine && (
        <div className="custom-drop-indicator" style={{ left: dropLine.x, top: dropLine.y - 1, width: dropLine.width }} />
      )}
    </>,
    layer,
  );
}
