import { useLayoutEffect, type RefObject } from "react";

const MARGIN_PX = 8;

// Shifts a panel of the toolbar sideways so that it stays inside the canvas
// area (the closest element marked data-keep-inside) instead of spilling over
// the side panels of a narrow window.
export function useKeepInside(panel: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const element = panel.current;
    const bounds = element?.closest("[data-keep-inside]")?.getBoundingClientRect();
    if (!element || !bounds) return;
    element.style.marginLeft = "";
    const box = element.getBoundingClientRect();
    const overLeft = bounds.left + MARGIN_PX - box.left;
    const overRight = box.right - (bounds.right - MARGIN_PX);
    const shift = overLeft > 0 ? overLeft : overRight > 0 ? -overRight : 0;
    if (shift) element.style.marginLeft = `${shift}px`;
  });
}
