import { Monitor, RefreshCw, RotateCcw, Smartphone, Tablet, ZoomIn, ZoomOut } from "lucide-react";
import { forwardRef } from "react";
import { IconButton } from "../ui/IconButton";
import { joinClassNames } from "../ui/join-class-names";
import { ZOOM_MAX, ZOOM_MIN, type DeviceKey } from "./canvas/canvas-style";

export interface FloatingBarProps {
  unsaved: boolean;
  device: DeviceKey;
  zoom: number;
  // The bar's colours for the current look.
  floating: string;
  onReset: () => void;
  onSave: () => void;
  onDevice: (device: DeviceKey) => void;
  onZoomOut: () => void;
  onZoomIn: () => void;
  onReload: () => void;
}

const DEVICES = [
  ["desktop", Monitor],
  ["tablet", Tablet],
  ["mobile", Smartphone],
] as const;

const deviceTitle = (device: DeviceKey) => `${device[0].toUpperCase()}${device.slice(1)} view`;

const roundButton = (active = false) =>
  joinClassNames(
    "flex h-7 w-7 items-center justify-center rounded-full disabled:opacity-30",
    active ? "bg-accent text-white" : "hover:bg-accent/10",
  );

// The bar over the canvas: saving, the device the page is drawn for, zoom and reload.
export const FloatingBar = forwardRef<HTMLDivElement, FloatingBarProps>(function FloatingBar(
  { unsaved, device, zoom, floating, onReset, onSave, onDevice, onZoomOut, onZoomIn, onReload },
  ref,
) {
  return (
    <div
      ref={ref}
      className="pointer-events-none absolute inset-x-0 top-0 z-20 flex flex-wrap items-center justify-end gap-2 px-4 py-3"
      data-testid="floating-bar"
    >
      {unsaved && (
        <>
          <button
            type="button"
            className="pointer-events-auto flex items-center gap-1.5 rounded-full bg-destructive px-3 py-1.5 text-xs font-medium text-white"
            onClick={onReset}
          >
            <RotateCcw className="h-3.5 w-3.5" /> Reset
          </button>
          <button
            type="button"
            className="pointer-events-auto flex items-center gap-1.5 rounded-full bg-accent px-3 py-1.5 text-xs font-medium text-white"
            onClick={onSave}
          >
            <RefreshCw className="h-3.5 w-3.5" /> Save Changes
          </button>
        </>
      )}
      <div className={joinClassNames("pointer-events-auto flex items-center gap-1 rounded-full border px-2 py-1 shadow-lg", floating)}>
        {DEVICES.map(([key, Icon]) => (
          <IconButton key={key} title={deviceTitle(key)} className={roundButton(device === key)} onClick={() => onDevice(key)}>
            <Icon className="h-3.5 w-3.5" />
          </IconButton>
        ))}
        <span className="mx-1 h-4 w-px bg-current opacity-20" />
        <IconButton title="Zoom out" disabled={zoom <= ZOOM_MIN} className={roundButton()} onClick={onZoomOut}>
          <ZoomOut className="h-3.5 w-3.5" />
        </IconButton>
        <span className="w-10 text-center text-xs tabular-nums" data-testid="zoom-value">
          {zoom}%
        </span>
        <IconButton title="Zoom in" disabled={zoom >= ZOOM_MAX} className={roundButton()} onClick={onZoomIn}>
          <ZoomIn className="h-3.5 w-3.5" />
        </IconButton>
        <span className="mx-1 h-4 w-px bg-current opacity-20" />
        <IconButton title="Reload" className={roundButton()} onClick={onReload}>
          <RefreshCw className="h-3.5 w-3.5" />
        </IconButton>
      </div>
    </div>
  );
});
