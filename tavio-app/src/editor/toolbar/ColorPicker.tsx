import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { joinClassNames } from "../../ui/join-class-names";
import { useKeepInside } from "./keep-inside";
import { clamp, cssColourToHex, hexToHsv, hsvToHex, isHexColour, type Hsv } from "./colour";

export interface ColorPickerProps {
  value: string;
  onChange: (hex: string) => void;
  isDark: boolean;
}

type DragMode = "none" | "area" | "hue";

const HUE_GRADIENT = "linear-gradient(to right, #f00, #ff0, #0f0, #0ff, #00f, #f0f, #f00)";
const hueColour = (hue: number) => `hsl(${hue}, 100%, 50%)`;

export function ColorPicker({ value, onChange, isDark }: ColorPickerProps) {
  const shownHex = cssColourToHex(value);
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(shownHex));
  const [hexText, setHexText] = useState(shownHex);
  const [open, setOpen] = useState(false);
  const [drag, setDrag] = useState<DragMode>("none");
  const root = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useKeepInside(panel);
  const latest = useRef({ hsv, onChange });
  latest.current = { hsv, onChange };

  useEffect(() => {
    setHsv(hexToHsv(shownHex));
    setHexText(shownHex);
  }, [shownHex]);

  const pick = (next: Hsv) => {
    const hex = hsvToHex(next);
    setHsv(next);
    setHexText(hex);
    latest.current.onChange(hex);
  };
  const pickArea = (x: number, y: number) => {
    const rect = area.current?.getBoundingClientRect();
    if (!rect) return;
    pick({
      h: latest.current.hsv.h,
      s: clamp(((x - rect.left) / rect.width) * 100, 0, 100),
      v: clamp((1 - (y - rect.top) / rect.height) * 100, 0, 100),
    });
  };
  const pickHue = (x: number) => {
    const rect = document.getElementById("hue-track")?.getBoundingClientRect();
    if (!rect) return;
    pick({ ...latest.current.hsv, h: clamp(((x - rect.left) / rect.width) * 360, 0, 360) });
  };
  const dragFns = useRef({ pickArea, pickHue });
  dragFns.current = { pickArea, pickHue };

  // A drag goes on over the whole window while the panel is open.
  useEffect(() => {
    if (!open) return;
    const onMove = (event: MouseEvent) => {
      if (drag === "area") dragFns.current.pickArea(event.clientX, event.clientY);
      else if (drag === "hue") dragFns.current.pickHue(event.clientX);
    };
    const onUp = () => setDrag("none");
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [open, drag]);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const startDrag = (mode: DragMode, event: ReactMouseEvent) => {
    event.preventDefault();
    setDrag(mode);
    if (mode === "area") pickArea(event.clientX, event.clientY);
    else pickHue(event.clientX);
  };

  const typed = (text: string) => {
    setHexText(text);
    if (!isHexColour(text)) return;
    setHsv(hexToHsv(text));
    onChange(text.toLowerCase());
  };

  const marker = "pointer-events-none absolute h-3.5 w-3.5 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-white shadow-[0_1px_3px_rgba(0,0,0,0.35)]";
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        title="Colour"
        aria-label="Colour"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
        className={joinClassNames(
          "flex items-center gap-2 rounded-full py-1 pl-1 pr-2.5 transition-colors",
          isDark ? "hover:bg-white/10" : "hover:bg-black/5",
        )}
      >
        <span
          className={joinClassNames("h-6 w-6 rounded-full border", isDark ? "border-white/15" : "border-black/10")}
          style={{ background: shownHex }}
          data-testid="colour-swatch"
        />
        <span className={joinClassNames("font-mono text-[11px] uppercase", isDark ? "text-white/50" : "text-black/45")}>
          {shownHex}
        </span>
      </button>
      {open && (
        <div
          ref={panel}
          data-testid="colour-panel"
          className={joinClassNames(
            "popover-enter absolute bottom-full left-0 z-[200] mb-3 w-[200px] rounded-2xl border p-3 shadow-2xl",
            isDark ? "border-white/10 bg-[#1a1a1a]" : "border-black/10 bg-white",
          )}
        >
          <div
            ref={area}
            data-testid="colour-area"
            onMouseDown={(event) => startDrag("area", event)}
            className="relative h-32 w-full cursor-crosshair rounded-lg"
            style={{
              background: `linear-gradient(to top, #000, transparent), linear-gradient(to right, #fff, transparent), ${hueColour(hsv.h)}`,
            }}
          >
            <span className={marker} style={{ left: `${hsv.s}%`, top: `${100 - hsv.v}%`, background: shownHex }} />
          </div>
          <div
            id="hue-track"
            onMouseDown={(event) => startDrag("hue", event)}
            className="relative mt-3 h-3 w-full cursor-pointer rounded-full"
            style={{ background: HUE_GRADIENT }}
          >
            <span className={joinClassNames(marker, "top-1/2")} style={{ left: `${(hsv.h / 360) * 100}%`, background: hueColour(hsv.h) }} />
          </div>
          <label className="mt-3 flex items-center gap-2">
            <span className={joinClassNames("text-[11px] font-medium", isDark ? "text-white/50" : "text-black/45")}>Hex</span>
            <input
              value={hexText}
              spellCheck={false}
              onChange={(event) => typed(event.target.value)}
              className={joinClassNames(
                "h-7 min-w-0 flex-1 rounded-lg px-2 font-mono text-[11px] uppercase outline-none",
                isDark ? "bg-white/5 text-white/90 focus:bg-white/10" : "bg-black/5 text-black/80 focus:bg-black/[0.08]",
              )}
            />
          </label>
        </div>
      )}
    </div>
  );
}
