// Small readings of a selected component that the style handlers decide by.

export type ComponentKind = "text" | "image" | "container" | "other";

const TEXT_TAGS = new Set(["p", "span", "h1", "h2", "h3", "h4", "h5", "h6"]);
const CONTAINER_TAGS = new Set(["div", "section", "main", "article"]);

export function componentKind(editorType: string | undefined, tagName: string | undefined): ComponentKind {
  const tag = (tagName ?? "").toLowerCase();
  if (editorType === "text" || TEXT_TAGS.has(tag)) return "text";
  if (editorType === "image" || tag === "img") return "image";
  if (editorType === "wrapper" || CONTAINER_TAGS.has(tag)) return "container";
  return "other";
}

// A style value as a number: "1.5", "20%", 3; the default when absent or not finite.
export function styleNumber(value: unknown, fallback: number): number {
  const n = typeof value === "number" ? value : typeof value === "string" ? Number.parseFloat(value.replace("%", "")) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

export const isBold = (fontWeight: string) => fontWeight === "700" || fontWeight === "bold";

export function toggledFontWeight(fontWeight: string): string {
  return isBold(fontWeight) ? "400" : "700";
}

export function toggledFontStyle(fontStyle: string): string {
  return fontStyle === "italic" ? "normal" : "italic";
}

export function isExternalHref(href: string): boolean {
  return /^https?:\/\//i.test(href);
}

// The attributes a link gets for a new address: external ones open apart.
export function linkAttributes(attributes: Readonly<Record<string, string>>, href: string): Record<string, string> {
  const next: Record<string, string> = { ...attributes, href };
  if (isExternalHref(href)) {
    next.target = "_blank";
    next.rel = "noopener noreferrer";
  } else {
    delete next.target;
    delete next.rel;
  }
  return next;
}

export function imageZoomText(zoom: number): string {
  return zoom.toFixed(2);
}
