// Styles for the inside of the canvas frame only; never part of a saved page.
export const CANVAS_CSS = `
* { box-sizing: border-box; }
body { margin: 0; font-family: -apple-system, BlinkMacSystemFont, sans-serif; }
[data-image-frame], .image-frame { position: relative; overflow: hidden; }
[data-image-frame] > img, .image-frame > img {
  width: 100%;
  height: 100%;
  display: block;
  object-fit: var(--img-fit, cover);
  transform: translate(var(--img-x, 0%), var(--img-y, 0%)) scale(var(--img-zoom, 1));
  transform-origin: center;
  will-change: transform;
  transition: none !important;
}
/* The library marks its components draggable, and the mark makes an element
   unselectable, which all of its descendants inherit: marking a large part
   as it wakes, or unmarking its ancestors for an edit in place, restyled the
   whole page. The page is unselectable as a whole, so the mark changes
   nothing that is inherited; text being edited in place stays selectable. */
[data-gjs-type="wrapper"] { -webkit-user-select: none; user-select: none; }
`;

export type DeviceKey = "desktop" | "tablet" | "mobile";

export const DEVICES: { key: DeviceKey; name: string; width: string }[] = [
  { key: "desktop", name: "Desktop", width: "" },
  { key: "tablet", name: "Tablet", width: "768px" },
  { key: "mobile", name: "Mobile", width: "375px" },
];

export function deviceForKey(key: string): { key: DeviceKey; name: string } {
  return key === "desktop" ? DEVICES[0] : key === "tablet" ? DEVICES[1] : DEVICES[2];
}

export const ZOOM_MIN = 25;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 10;

export const zoomedIn = (zoom: number) => Math.min(zoom + ZOOM_STEP, ZOOM_MAX);
export const zoomedOut = (zoom: number) => Math.max(zoom - ZOOM_STEP, ZOOM_MIN);
