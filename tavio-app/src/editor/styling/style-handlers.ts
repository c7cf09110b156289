import type { Component, Editor } from "grapesjs";
import { currentFamily } from "./fonts";
import { addChildAt, classesOf, gridContainerOf, imageFrameOf, isImage, linkOf } from "./component-lookups";
import { setGridGap, stepGridColumns } from "./grid-classes";
import { imageZoomText, linkAttributes, toggledFontStyle, toggledFontWeight } from "./selection-facts";
import type { SelectionSnapshot } from "./selection-snapshot";

// What the handlers read of the selection, and how they show an edit at once.
export interface StyledSelection {
  snapshot(): SelectionSnapshot;
  editor(): Editor | null;
  // The link the selection sits in, as the snapshot last found it.
  link(): Component | null;
  update(change: (previous: SelectionSnapshot) => SelectionSnapshot): void;
  loadFont(family: string): void;
}

export type StyleHandlers = ReturnType<typeof styleHandlers>;

// Replaces a component's classes by `next`, keeping the order of those that stay.
// Class edits raise no update event of their own, so one is raised for the
// canvas to record the edit.
function applyClasses(component: Component, current: readonly string[], next: readonly string[]) {
  const gone = current.filter((name) => !next.includes(name));
  const added = next.filter((name) => !current.includes(name));
  if (gone.length) component.removeClass(gone);
  if (added.length) component.addClass(added);
  component.emitUpdate();
}

const selectedOf = (selection: StyledSelection) => selection.snapshot().selected;
const styledBy = (selection: StyledSelection) => (style: Record<string, string>) => selectedOf(selection)?.addStyle(style);

function textHandlers(selection: StyledSelection) {
  const styled = styledBy(selection);
  const computed = () => selection.snapshot().computedStyle;
  return {
    onToggleBold: () => styled({ "font-weight": toggledFontWeight(computed().fontWeight) }),
    onToggleItalic: () => styled({ "font-style": toggledFontStyle(computed().fontStyle) }),
    onTextAlign: (value: string) => styled({ "text-align": value }),
    onFontSize: (value: string) => styled({ "font-size": value }),
    onColorChange: (colour: string) =>
      styled({ [selection.snapshot().componentType === "container" ? "background-color" : "color"]: colour }),
    onFontChange: (value: string) => {
      if (!selectedOf(selection)) return;
      selection.loadFont(currentFamily(value));
      styled({ "font-family": value });
    },
  };
}

function flexHandlers(selection: StyledSelection) {
  const styled = styledBy(selection);
  const flex = (property: string) => (value: string) => styled({ display: "flex", [property]: value });
  return {
    onFlexDirection: flex("flex-direction"),
    onJustifyContent: flex("justify-content"),
    onAlignItems: flex("align-items"),
    onGap: flex("gap"),
  };
}

function gridHandlers(selection: StyledSelection) {
  const grid = (edit: (classes: string[]) => string[]) => {
    const component = selection.editor()?.getSelected();
    const container = component && gridContainerOf(component);
    if (!container) return;
    const classes = classesOf(container);
    applyClasses(container, classes, edit(classes));
  };
  const showGrid = (change: (previous: SelectionSnapshot["gridSettings"]) => Partial<SelectionSnapshot["gridSettings"]>) =>
    selection.update((previous) => ({
      ...previous,
      gridSettings: { ...previous.gridSettings, isGrid: true, ...change(previous.gridSettings) },
    }));
  const stepColumns = (breakpoint: string, step: number) =>
    grid((classes) => {
      const stepped = stepGridColumns(classes, breakpoint, step);
      showGrid((settings) => ({ cols: { ...settings.cols, [breakpoint]: stepped.count } }));
      return stepped.classes;
    });
  return {
    onGridAddColumn: (breakpoint: string) => stepColumns(breakpoint, 1),
    onGridRemoveColumn: (breakpoint: string) => stepColumns(breakpoint, -1),
    onGridGapChange: (breakpoint: string, gapClass: string) =>
      grid((classes) => {
        showGrid((settings) => ({ gap: { ...settings.gap, [breakpoint]: gapClass } }));
        return setGridGap(classes, breakpoint, gapClass);
      }),
  };
}

// Puts the image into a frame of its own size, which crops and pans it.
function wrapInFrame(image: Component, parent: Component, editor: Editor | null): void {
  const rect = image.getEl()?.getBoundingClientRect();
  const own = image.getStyle() as Record<string, unknown>;
  const size = (property: "width" | "height") => {
    const value = own[property];
    if (typeof value === "string" && value) return value;
    return rect ? `${Math.round(rect[property])}px` : undefined;
  };
  const style: Record<string, string> = {
    position: "relative",
    overflow: "hidden",
    "--img-zoom": "1",
    "--img-x": "0%",
    "--img-y": "0%",
    "--img-fit": "cover",
  };
  for (const property of ["width", "height"] as const) {
    const value = size(property);
    if (value) style[property] = value;
  }
  const frame = addChildAt(
    parent,
    { tagName: "div", attributes: { "data-image-frame": "true" }, classes: ["image-frame"] },
    image.index(),
  );
  frame.addStyle(style);
  image.move(frame, { at: 0 });
  image.addStyle({ width: "100%", height: "100%", display: "block" });
  editor?.select(image);
}

function imageHandlers(selection: StyledSelection) {
  const imageTarget = () => {
    const component = selectedOf(selection);
    return component ? imageFrameOf(component) ?? component : null;
  };
  return {
    onImageZoomChange: (zoom: number) => imageTarget()?.addStyle({ "--img-zoom": imageZoomText(zoom) }),
    onImageFitChange: (fit: string) => imageTarget()?.addStyle({ "--img-fit": fit }),
    onImageReset: () =>
      imageTarget()?.addStyle({ "--img-zoom": "1", "--img-x": "0%", "--img-y": "0%", "--img-fit": "cover" }),
    onImageWrap: () => {
      const image = selectedOf(selection);
      const parent = image?.parent();
      if (!image || !parent || !isImage(image) || imageFrameOf(image)) return;
      wrapInFrame(image, parent, selection.editor());
    },
  };
}

// The handlers that carry the toolbar's actions into the page through the editor.
export function styleHandlers(selection: StyledSelection) {
  return {
    ...textHandlers(selection),
    ...flexHandlers(selection),
    onDelete: () => {
      const component = selectedOf(selection);
      if (!component) return;
      component.remove();
      selection.editor()?.selectRemove(component);
      selection.update((previous) => ({ ...previous, selected: null }));
    },
    onLinkChange: (href: string) => {
      const component = selectedOf(selection);
      const link = selection.link() ?? (component && linkOf(component));
      if (!link) return;
      const attributes = link.getAttributes() as Record<string, string>;
      const next = linkAttributes(attributes, href);
      const gone = Object.keys(attributes).filter((name) => !(name in next));
      if (gone.length) link.removeAttributes(gone);
      link.addAttributes(Object.fromEntries(Object.entries(next).filter(([name, value]) => attributes[name] !== value)));
      selection.update((previous) => ({ ...previous, linkSettings: { href, isLink: true } }));
    },
    ...gridHandlers(selection),
    ...imageHandlers(selection),
  };
}
