import { RotateCcw } from "lucide-react";
import { joinClassNames } from "../../ui/join-class-names";
import type { ImageSettings } from "../styling/selection-snapshot";
import { SegmentedControl } from "./SegmentedControl";
import { Field, Popover, mutedText } from "./toolbar-parts";

const FITS = [
  { value: "cover", label: "Cover" },
  { value: "contain", label: "Contain" },
];

export interface ImagePopoverProps {
  imageSettings: ImageSettings;
  isDark: boolean;
  onClose: () => void;
  onImageZoomChange?: (zoom: number) => void;
  onImageFitChange?: (fit: string) => void;
  onImageReset?: () => void;
  onImageWrap?: () => void;
}

export function ImagePopover({ imageSettings, isDark, onClose, ...on }: ImagePopoverProps) {
  const percent = Math.round(imageSettings.zoom * 100);
  return (
    <Popover title="Image" width={240} isDark={isDark} onClose={onClose}>
      {imageSettings.hasFrame ? (
        <>
          <div className="mb-3">
            <div className={joinClassNames("mb-1.5 flex justify-between text-[11px] font-medium", mutedText(isDark))}>
              <span>Zoom</span>
              <span className="font-mono tabular-nums" data-testid="zoom-percent">{percent}%</span>
            </div>
            <input
              type="range"
              aria-label="Zoom"
              min={50}
              max={200}
              value={percent}
              onChange={(event) => on.onImageZoomChange?.(Number(event.target.value) / 100)}
              className="w-full accent-accent"
            />
          </div>
          <Field label="Fit" isDark={isDark}>
            <SegmentedControl size="sm" isDark={isDark} options={FITS} value={imageSettings.fit || "cover"} onChange={(fit) => on.onImageFitChange?.(fit)} />
          </Field>
          <button
            type="button"
            onClick={() => on.onImageReset?.()}
            className={joinClassNames(
              "flex w-full items-center justify-center gap-1.5 rounded-full py-1.5 text-[11px] font-medium transition-colors",
              isDark ? "bg-white/5 hover:bg-white/10" : "bg-black/5 hover:bg-black/10",
            )}
          >
            <RotateCcw className="h-3.5 w-3.5" /> Reset Position
          </button>
        </>
      ) : (
        <div className="flex flex-col items-center gap-3 py-1 text-center">
          <p className={joinClassNames("text-xs", mutedText(isDark))}>Enable frame to crop & pan</p>
          <button
            type="button"
            onClick={() => on.onImageWrap?.()}
            className="rounded-full bg-accent px-4 py-1.5 text-[11px] font-medium text-white transition-opacity hover:opacity-90"
          >
            Add Frame
          </button>
        </div>
      )}
    </Popover>
  );
}
