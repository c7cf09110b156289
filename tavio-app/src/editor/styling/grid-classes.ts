// Grid columns and gaps live in Tailwind classes of the enclosing grid, one
// class per breakpoint ("grid-cols-3", "md:grid-cols-2", "lg:gap-8").

export const BREAKPOINTS = ["base", "sm", "md", "lg", "xl", "2xl"] as const;
export type Breakpoint = (typeof BREAKPOINTS)[number];

export interface GridSettings {
  isGrid: boolean;
  cols: Record<Breakpoint, number>;
  gap: Record<Breakpoint, string>;
}

export function breakpointPrefix(breakpoint: string): string {
  return breakpoint !== "base" && (BREAKPOINTS as readonly string[]).includes(breakpoint) ? `${breakpoint}:` : "";
}

const perBreakpoint = <T,>(value: T) => Object.fromEntries(BREAKPOINTS.map((b) => [b, value])) as Record<Breakpoint, T>;

export function defaultGridSettings(): GridSettings {
  return { isGrid: false, cols: perBreakpoint(1), gap: perBreakpoint("gap-4") };
}

// The class marks a grid container on its own (no breakpoint prefix).
export function isGridClass(cls: string): boolean {
  return cls === "grid" || /^grid-cols-\d+$/.test(cls);
}

const RESPONSIVE = /^(?:(sm|md|lg|xl|2xl):)?(grid-cols|gap)-(\d+)$/;

export function gridSettingsFromClasses(classes: readonly string[] | null): GridSettings {
  const settings = defaultGridSettings();
  if (!classes) return settings;
  settings.isGrid = true;
  for (const cls of classes) {
    const match = RESPONSIVE.exec(cls);
    if (!match) continue;
    const breakpoint = (match[1] ?? "base") as Breakpoint;
    if (match[2] === "grid-cols") settings.cols[breakpoint] = Number(match[3]);
    else settings.gap[breakpoint] = `gap-${match[3]}`;
  }
  return settings;
}

const exactly = (prefix: string, stem: string) => new RegExp(`^${prefix.replace(/:/g, "\\:")}${stem}-(\\d+)$`);

// One step of the column count at a breakpoint, kept within 1..12.
export function stepGridColumns(classes: readonly string[], breakpoint: string, step: number) {
  const prefix = breakpointPrefix(breakpoint);
  const pattern = exactly(prefix, "grid-cols");
  const current = classes.map((cls) => pattern.exec(cls)).find((match) => match);
  const count = Math.min(12, Math.max(1, (current ? Number(current[1]) : 1) + step));
  return { classes: [...classes.filter((cls) => !pattern.test(cls)), `${prefix}grid-cols-${count}`], count };
}

// Replaces the plain gap class of a breakpoint; gap-x-, gap-y- and
// fractional steps are left alone.
export function setGridGap(classes: readonly string[], breakpoint: string, gapClass: string): string[] {
  const prefix = breakpointPrefix(breakpoint);
  const pattern = exactly(prefix, "gap");
  return [...classes.filter((cls) => !pattern.test(cls)), prefix + gapClass];
}

// The step of a plain gap class such as gap-4; 0 for none.
export function gapStep(gapClass: string | undefined): number {
  const match = /^gap-(\d+)$/.exec(gapClass ?? "");
  return match ? Number(match[1]) : 0;
}
