// Colour conversions of the colour picker. Hue 0..360, saturation and value
// 0..100; hex colours are "#rrggbb" in lower case.

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

const hexByte = (n: number) => n.toString(16).padStart(2, "0");

// Any CSS colour text the page computes: "#..." or a function of numbers.
export function cssColourToHex(value: string): string {
  if (!value) return "#000000";
  if (value.startsWith("#")) return value.slice(0, 7).toLowerCase();
  const runs = value.match(/\d+/g) ?? [];
  if (runs.length < 3) return "#000000";
  return "#" + runs.slice(0, 3).map((run) => hexByte(Number(run))).join("");
}

export function isHexColour(text: string): boolean {
  return /^#[0-9a-f]{6}$/i.test(text);
}

export function hexToHsv(hex: string): Hsv {
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const range = max - min;
  let h = 0;
  if (max !== min) {
    if (max === r) h = (g - b) / range + (g < b ? 6 : 0);
    else if (max === g) h = (b - r) / range + 2;
    else h = (r - g) / range + 4;
    h /= 6;
  }
  return { h: h * 360, s: max === 0 ? 0 : (range / max) * 100, v: max * 100 };
}

export function hsvToHex({ h, s, v }: Hsv): string {
  const value = v / 100;
  const c = value * (s / 100);
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = value - c;
  const [r, g, b] =
    h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  return "#" + [r, g, b].map((channel) => hexByte(Math.round((channel + m) * 255))).join("");
}

export const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n));
