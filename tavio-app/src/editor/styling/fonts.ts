// The font families offered by the toolbar, by category, in display order.
export const FONT_TABLE: readonly { category: string; families: readonly string[] }[] = [
  { category: "Sans Serif", families: ["Inter", "Roboto", "Open Sans", "Lato", "Montserrat", "Poppins", "Nunito"] },
  { category: "Serif", families: ["Playfair Display", "Merriweather", "Lora", "EB Garamond", "Crimson Text"] },
  { category: "Display", families: ["Anton", "Bebas Neue", "Righteous", "Abril Fatface", "Cinzel"] },
  { category: "Script", families: ["Pacifico", "Dancing Script", "Caveat", "Sacramento"] },
  { category: "Mono", families: ["JetBrains Mono", "Fira Code", "Roboto Mono", "Space Mono"] },
];

// The first family of a computed font-family list, without quotes.
export function currentFamily(fontFamily: string): string {
  return fontFamily.replace(/["']/g, "").split(",")[0].trim();
}

export function fontButtonLabel(fontFamily: string): string {
  const family = currentFamily(fontFamily);
  return family.length > 10 ? family.slice(0, 10) + "…" : family;
}

export function fontChoiceValue(family: string): string {
  return `'${family}', sans-serif`;
}

// The leading integer of a computed size such as "16px"; 16 when there is none.
export function fontSizeNumber(fontSize: string | undefined): number {
  const leading = /^\s*(\d+)/.exec(fontSize ?? "");
  return leading ? Number(leading[1]) : 16;
}
