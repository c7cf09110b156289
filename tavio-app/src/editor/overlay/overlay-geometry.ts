import { clamp } from "../toolbar/colour";

// Geometry and small decisions of the canvas overlays, all in the frame
// document's coordinates (viewport rectangle plus the frame's scroll).

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const SELECTION_COLOUR = "#B8956C";
export const MARGIN_COLOUR = "#D48D4B";
export const PADDING_COLOUR = "#7A728F";

// Below half a pixel a box is taken as still, so a still element is never redrawn.
export function boxMoved(previous: Box | null, next: Box | null): boolean {
  if (!previous || !next) return previous !== next;
  return (
    Math.abs(previous.x - next.x) >= 0.5 ||
    Math.abs(previous.y - next.y) >= 0.5 ||
    Math.abs(previous.width - next.width) >= 0.5 ||
    Math.abs(previous.height - next.height) >= 0.5
  );
}

export function documentBox(element: Element): Box {
  const rect = element.getBoundingClientRect();
  const view = element.ownerDocument.defaultView;
  return { x: rect.left + (view?.scrollX ?? 0), y: rect.top + (view?.scrollY ?? 0), width: rect.width, height: rect.height };
}

// "P", ".hero" for a div or span with a class of its own, "ELEMENT" without a tag.
export function selectionLabel(element: Element | null | undefined): string {
  if (!element) return "";
  const tag = element.tagName ? element.tagName.toUpperCase() : "";
  if (!tag) return "ELEMENT";
  const classText = element.getAttribute("class");
  if ((tag === "DIV" || tag === "SPAN") && typeof classText === "string") {
    const own = classText.split(/\s+/).find((name) => name && !name.startsWith("gjs-"));
    if (own) return "." + own;
  }
  return tag;
}

export type DropPosition = "before" | "after";

export function dropPosition(pointerY: number, rect: { top: number; height: number }): DropPosition {
  return pointerY < rect.top + rect.height / 2 ? "before" : "after";
}


// Image offsets in per cent of the frame, from where the pan started.
export function pannedOffsets(
  start: { x: number; y: number },
  delta: { dx: number; dy: number },
  frame: { width: number; height: number },
): { x: number; y: number } {
  return {
    x: clamp(start.x + (delta.dx / Math.max(frame.width, 1)) * 100, -100, 100),
    y: clamp(start.y + (delta.dy / Math.max(frame.height, 1)) * 100, -100, 100),
  };
}

export const SIDES = ["top", "right", "bottom", "left"] as const;
export type Side = (typeof SIDES)[number];
export type SpacingKind = "margin" | "padding";
export type SpacingProperty = `${SpacingKind}-${Side}`;

// A margin grows when its handle moves away from the element, a padding when
// its handle moves towards the element's centre.
export function spacingChange(property: SpacingProperty, dx: number, dy: number): number {
  const [kind, side] = property.split("-") as [SpacingKind, Side];
  const delta = side === "top" || side === "bottom" ? dy : dx;
  const inward = side === "top" || side === "left" ? delta : -delta;
  return kind === "padding" ? inward : -inward;
}

export function leadingInteger(text: string | undefined | null): number {
  const match = /^\s*(-?\d+)/.exec(text ?? "");
  return match ? Number(match[1]) : 0;
}

export function draggedSpacing(start: number, change: number): string {
  return `${Math.max(0, Math.round(start + change))}px`;
}

const HANDLE_LONG = 14;
const HANDLE_SHORT = 4;

// A margin handle sits outside its edge with a 4 px gap, a padding handle inside with 6 px.
export function handlePlacement(
  property: SpacingProperty,
  box: Box,
): { top: number; left: number; width: number; height: number } {
  const [kind, side] = property.split("-") as [SpacingKind, Side];
  const margin = kind === "margin";
  const bottom = box.y + box.height;
  const right = box.x + box.width;
  if (side === "top" || side === "bottom") {
    const left = box.x + box.width / 2 - HANDLE_LONG / 2;
    const top = side === "top" ? (margin ? box.y - 8 : box.y + 6) : margin ? bottom + 4 : bottom - 10;
    return { top, left, width: HANDLE_LONG, height: HANDLE_SHORT };
  }
  const top = box.y + box.height / 2 - HANDLE_LONG / 2;
  const left = side === "left" ? (margin ? box.x - 8 : box.x + 6) : margin ? right + 4 : right - 10;
  return { top, left, width: HANDLE_SHORT, height: HANDLE_LONG };
}
