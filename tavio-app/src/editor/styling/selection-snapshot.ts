import type { Component } from "grapesjs";
import { classesOf, gridContainerOf, imageFrameOf, linkOf } from "./component-lookups";
import { defaultGridSettings, gridSettingsFromClasses, type GridSettings } from "./grid-classes";
import { componentKind, styleNumber, type ComponentKind } from "./selection-facts";

// The computed CSS values of the selected element that the toolbar shows.
export interface ComputedStyleFacts {
  fontWeight: string;
  fontStyle: string;
  color: string;
  fontFamily: string;
  fontSize: string;
  textAlign: string;
  flexDirection: string;
  justifyContent: string;
  alignItems: string;
  gap: string;
}

export interface ImageSettings {
  zoom: number;
  x: number;
  y: number;
  fit: "cover" | "contain";
  hasFrame: boolean;
}

export interface LinkSettings {
  href: string;
  isLink: boolean;
}

export interface SelectionSnapshot {
  selected: Component | null;
  componentType: ComponentKind;
  computedStyle: ComputedStyleFacts;
  imageSettings: ImageSettings;
  gridSettings: GridSettings;
  linkSettings: LinkSettings;
}

const NO_IMAGE: ImageSettings = { zoom: 1, x: 0, y: 0, fit: "cover", hasFrame: false };
export const NO_LINK: LinkSettings = { href: "", isLink: false };

export const INITIAL_SNAPSHOT: SelectionSnapshot = {
  selected: null,
  componentType: "other",
  computedStyle: {
    fontWeight: "400",
    fontStyle: "normal",
    color: "#000000",
    fontFamily: "sans-serif",
    fontSize: "16px",
    textAlign: "left",
    flexDirection: "column",
    justifyContent: "flex-start",
    alignItems: "stretch",
    gap: "0px",
  },
  imageSettings: NO_IMAGE,
  gridSettings: defaultGridSettings(),
  linkSettings: NO_LINK,
};

function computedFacts(style: CSSStyleDeclaration): ComputedStyleFacts {
  return {
    fontWeight: style.fontWeight,
    fontStyle: style.fontStyle,
    color: style.color,
    fontFamily: style.fontFamily,
    fontSize: style.fontSize,
    textAlign: style.textAlign,
    flexDirection: style.flexDirection,
    justifyContent: style.justifyContent,
    alignItems: style.alignItems,
    gap: style.gap,
  };
}

function imageSettings(component: Component, computed: CSSStyleDeclaration): ImageSettings {
  const frame = imageFrameOf(component);
  const own = (frame ?? component).getStyle() as Record<string, unknown>;
  const fit = [own["--img-fit"], computed.objectFit].find((value) => typeof value === "string" && value) ?? "cover";
  return {
    zoom: styleNumber(own["--img-zoom"], 1),
    x: styleNumber(own["--img-x"], 0),
    y: styleNumber(own["--img-y"], 0),
    fit: fit === "contain" ? "contain" : "cover",
    hasFrame: frame !== null,
  };
}

// The snapshot of a newly selected or changed component, and the link it sits in.
// Without an element the style, image and grid records keep their previous values.
export function readSnapshot(
  previous: SelectionSnapshot,
  component: Component,
): { snapshot: SelectionSnapshot; link: Component | null } {
  const componentType = componentKind(component.get("type"), component.get("tagName"));
  const element = component.getEl();
  const view = element?.ownerDocument.defaultView;
  let { computedStyle, imageSettings: image, gridSettings } = previous;
  if (element && view) {
    const computed = view.getComputedStyle(element);
    computedStyle = computedFacts(computed);
    image = componentType === "image" ? imageSettings(component, computed) : NO_IMAGE;
    const grid = gridContainerOf(component);
    gridSettings = gridSettingsFromClasses(grid ? classesOf(grid) : null);
  }
  const link = linkOf(component);
  const href = link?.getAttributes().href;
  const linkSettings = link ? { href: typeof href === "string" ? href : "", isLink: true } : NO_LINK;
  return {
    snapshot: { selected: component, componentType, computedStyle, imageSettings: image, gridSettings, linkSettings },
    link,
  };
}

const sameRecord = <T extends object>(a: T, b: T) =>
  Object.keys(a).length === Object.keys(b).length &&
  (Object.keys(a) as (keyof T)[]).every((key) => a[key] === b[key]);

const sameGrid = (a: GridSettings, b: GridSettings) =>
  a.isGrid === b.isGrid && sameRecord(a.cols, b.cols) && sameRecord(a.gap, b.gap);

// The next snapshot with every record that did not change taken from the
// previous one, or the previous one itself when nothing changed: the toolbar
// is drawn again only for what changed.
export function keepUnchanged(previous: SelectionSnapshot, next: SelectionSnapshot): SelectionSnapshot {
  const kept: SelectionSnapshot = {
    selected: next.selected,
    componentType: next.componentType,
    computedStyle: sameRecord(previous.computedStyle, next.computedStyle) ? previous.computedStyle : next.computedStyle,
    imageSettings: sameRecord(previous.imageSettings, next.imageSettings) ? previous.imageSettings : next.imageSettings,
    gridSettings: sameGrid(previous.gridSettings, next.gridSettings) ? previous.gridSettings : next.gridSettings,
    linkSettings: sameRecord(previous.linkSettings, next.linkSettings) ? previous.linkSettings : next.linkSettings,
  };
  return sameRecord(previous, kept) ? previous : kept;
}
