import { labToSrgb, oklabToSrgb, polarToRectangular, predefinedToSrgb, type Triple } from "./colour-spaces";

// Colour conversions of the colour picker. Hue 0..360, saturation and value
// 0..100; hex colours are "#rrggbb" in lower case.

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

const hexByte = (n: number) => n.toString(16).padStart(2, "0");

const BLACK = "#000000";

// Channels of 0..1, limited to it, each as its nearest byte.
const srgbToHex = (channels: Triple) =>
  channels.some(Number.isNaN) ? BLACK : "#" + channels.map((channel) => hexByte(Math.round(clamp(channel, 0, 1) * 255))).join("");

const ANGLE_UNITS: Record<string, number> = { deg: 1, grad: 0.9, rad: 180 / Math.PI, turn: 360 };

// One component of a colour function: a number, a percentage of `hundredPercent`,
// an angle (turned into degrees), or "none" (zero).
function component(token: string, hundredPercent: number): number {
  if (token.toLowerCase() === "none") return 0;
  const [, number, unit = ""] = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)(%|[a-z]*)$/i.exec(token) ?? [];
  if (number === undefined) return NaN;
  const value = Number(number);
  if (unit === "%") return (value / 100) * hundredPercent;
  if (unit === "") return value;
  return value * (ANGLE_UNITS[unit.toLowerCase()] ?? NaN);
}

// The first three components, each with the value its percentage is taken of.
const components = (tokens: string[], hundredPercent: Triple): Triple =>
  [0, 1, 2].map((at) => (tokens.length > at ? component(tokens[at], hundredPercent[at]) : NaN)) as Triple;

function colourFunctionToHex(name: string, tokens: string[]): string {
  switch (name) {
    case "oklab":
      return srgbToHex(oklabToSrgb(components(tokens, [1, 0.4, 0.4])));
    case "oklch":
      return srgbToHex(oklabToSrgb(polarToRectangular(components(tokens, [1, 0.4, 1]))));
    case "lab":
      return srgbToHex(labToSrgb(components(tokens, [100, 125, 125])));
    case "lch":
      return srgbToHex(labToSrgb(polarToRectangular(components(tokens, [100, 150, 1]))));
    case "color": {
      const [space = "", ...channels] = tokens;
      const srgb = predefinedToSrgb(space.toLowerCase(), components(channels, [1, 1, 1]));
      return srgb ? srgbToHex(srgb) : BLACK;
    }
    default: {
      // rgb() and rgba(), and any other function of three numbers read as bytes.
      const bytes = components(tokens, [255, 255, 255]);
      return srgbToHex(bytes.map((byte) => byte / 255) as Triple);
    }
  }
}

const SHORT_HEX = /^#([0-9a-f])([0-9a-f])([0-9a-f])[0-9a-f]?$/i;
const LONG_HEX = /^#[0-9a-f]{6}(?:[0-9a-f]{2})?$/i;

// Any CSS colour text the page computes: a hex colour, rgb()/rgba(), or a
// function of another space (Tailwind's colours come back as oklch()).
// The alpha is not shown.
export function cssColourToHex(value: string): string {
  const text = value.trim();
  if (!text) return BLACK;
  if (text.startsWith("#")) {
    const short = SHORT_HEX.exec(text);
    if (short) return ("#" + short[1] + short[1] + short[2] + short[2] + short[3] + short[3]).toLowerCase();
    return LONG_HEX.test(text) ? text.slice(0, 7).toLowerCase() : BLACK;
  }
  const call = /^([a-z-]+)\(([^)]*)\)$/i.exec(text);
  if (!call) return BLACK;
  const [withoutAlpha] = call[2].split("/");
  const tokens = withoutAlpha.split(/[\s,]+/).filter(Boolean);
  return colourFunctionToHex(call[1].toLowerCase(), tokens);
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
  return srgbToHex([r + m, g + m, b + m]);
}

export const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n));
