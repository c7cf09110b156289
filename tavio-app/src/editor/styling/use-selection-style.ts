import type { Component, Editor } from "grapesjs";
import { useCallback, useMemo, useRef, useState } from "react";
import { currentFamily } from "./fonts";
import { addChildAt, classesOf, gridContainerOf, imageFrameOf, isImage, linkOf } from "./component-lookups";
import { setGridGap, stepGridColumns } from "./grid-classes";
import { imageZoomText, linkAttributes, toggledFontStyle, toggledFontWeight } from "./selection-facts";
import { INITIAL_SNAPSHOT, NO_LINK, keepUnchanged, readSnapshot, type SelectionSnapshot } from "./selection-snapshot";

const SNAPSHOT_EVENTS = "component:selected component:styleUpdate component:update";

// Whether the component still hangs under the editor's page.
function isAttached(component: Component, editor: Editor): boolean {
  const wrapper = editor.getWrapper();
  for (let node: Component | undefined = component; node; node = node.parent()) {
    if (node === wrapper) return true;
  }
  return false;
}

const touchesStyles = (record: MutationRecord) =>
  [record.target, ...record.addedNodes, ...record.removedNodes].some(
    (node) => node.nodeName === "STYLE" || node.nodeName === "LINK" || node.parentNode?.nodeName === "STYLE",
  );

// Calls `onChange` once per frame in which the canvas's style sheets changed
// (the compiler's output arriving, a font's sheet) or its window was resized
// (a device or zoom change, a panel opening): computed values differ then.
function watchCanvasStyles(editor: Editor, onChange: () => void): () => void {
  const doc = editor.Canvas.getDocument();
  const view = doc?.defaultView;
  if (!doc || !view) return () => {};
  let frame = 0;
  const schedule = () => {
    if (!frame) frame = view.requestAnimationFrame(() => ((frame = 0), onChange()));
  };
  const observer = new MutationObserver((records) => {
    if (records.some(touchesStyles)) schedule();
  });
  observer.observe(doc.documentElement, { childList: true, subtree: true, characterData: true });
  view.addEventListener("resize", schedule);
  return () => {
    observer.disconnect();
    view.removeEventListener("resize", schedule);
    if (frame) view.cancelAnimationFrame(frame);
  };
}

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

export type StyleHandlers = ReturnType<typeof useSelectionStyle>["handlers"];

// The snapshot of the canvas selection that the style toolbar shows, and the
// handlers that carry the toolbar's actions into the page through the editor.
export function useSelectionStyle(loadFont: (family: string) => void) {
  const [snapshot, setSnapshot] = useState<SelectionSnapshot>(INITIAL_SNAPSHOT);
  const current = useRef(snapshot);
  current.current = snapshot;
  const editorRef = useRef<Editor | null>(null);
  const linkTarget = useRef<Component | null>(null);
  const stopWatching = useRef<() => void>(() => {});
  const fontLoader = useRef(loadFont);
  fontLoader.current = loadFont;

  const update = useCallback((change: (previous: SelectionSnapshot) => SelectionSnapshot) => {
    const next = keepUnchanged(current.current, change(current.current));
    if (next === current.current) return;
    current.current = next;
    setSnapshot(next);
  }, []);

  const refresh = useCallback(() => {
    const selected = editorRef.current?.getSelected() ?? null;
    if (!selected) {
      // Edits while nothing is selected (a page going in) change nothing here.
      if (current.current.selected) update((previous) => ({ ...previous, selected: null }));
      return;
    }
    const read = readSnapshot(current.current, selected);
    linkTarget.current = read.link;
    update(() => read.snapshot);
  }, [update]);

  const clearSelection = useCallback(() => {
    linkTarget.current = null;
    update((previous) => ({ ...previous, selected: null, linkSettings: NO_LINK }));
  }, [update]);

  // An edit raises many events in one go (a text taken in raises one per new
  // child), and a new selection first deselects the old one: the snapshot is
  // read once they are all in, so the toolbar is drawn once, for the outcome.
  const pending = useRef({ queued: false, deselected: false });
  const settle = useCallback(() => {
    if (pending.current.queued) return;
    pending.current.queued = true;
    queueMicrotask(() => {
      const { deselected } = pending.current;
      pending.current = { queued: false, deselected: false };
      if (deselected) clearSelection();
      refresh();
    });
  }, [refresh, clearSelection]);
  const deselect = useCallback(() => {
    pending.current.deselected = true;
    settle();
  }, [settle]);

  // A selected element that left the page (another page put in, an ancestor
  // removed) takes the toolbar with it; a moved one is back in place by then.
  const dropIfDetached = useCallback(() => {
    window.setTimeout(() => {
      const editor = editorRef.current;
      const selected = current.current.selected;
      if (!editor || !selected || isAttached(selected, editor)) return;
      editor.select([]);
      clearSelection();
    }, 0);
  }, [clearSelection]);

  const attach = useCallback(
    (editor: Editor | null) => {
      const previous = editorRef.current;
      if (previous && previous !== editor) {
        previous.off(SNAPSHOT_EVENTS, settle);
        previous.off("component:deselected", deselect);
        previous.off("component:remove", dropIfDetached);
        stopWatching.current();
      }
      editorRef.current = editor;
      if (!editor) return clearSelection();
      if (previous === editor) return;
      editor.on(SNAPSHOT_EVENTS, settle);
      editor.on("component:deselected", deselect);
      editor.on("component:remove", dropIfDetached);
      stopWatching.current = watchCanvasStyles(editor, refresh);
    },
    [refresh, settle, deselect, clearSelection, dropIfDetached],
  );

  const handlers = useMemo(() => {
    const selected = () => current.current.selected;
    const styled = (style: Record<string, string>) => selected()?.addStyle(style);
    const flex = (property: string) => (value: string) => styled({ display: "flex", [property]: value });
    const grid = (edit: (container: Component, classes: string[]) => string[]) => {
      const component = editorRef.current?.getSelected();
      const container = component && gridContainerOf(component);
      if (!container) return;
      const classes = classesOf(container);
      applyClasses(container, classes, edit(container, classes));
    };
    const stepColumns = (breakpoint: string, step: number) =>
      grid((_, classes) => {
        const stepped = stepGridColumns(classes, breakpoint, step);
        update((previous) => ({
          ...previous,
          gridSettings: {
            ...previous.gridSettings,
            isGrid: true,
            cols: { ...previous.gridSettings.cols, [breakpoint]: stepped.count },
          },
        }));
        return stepped.classes;
      });
    const imageTarget = () => {
      const component = selected();
      return component ? imageFrameOf(component) ?? component : null;
    };

    return {
      onToggleBold: () => styled({ "font-weight": toggledFontWeight(current.current.computedStyle.fontWeight) }),
      onToggleItalic: () => styled({ "font-style": toggledFontStyle(current.current.computedStyle.fontStyle) }),
      onTextAlign: (value: string) => styled({ "text-align": value }),
      onFontSize: (value: string) => styled({ "font-size": value }),
      onColorChange: (colour: string) =>
        styled({ [current.current.componentType === "container" ? "background-color" : "color"]: colour }),
      onFontChange: (value: string) => {
        if (!selected()) return;
        fontLoader.current(currentFamily(value));
        styled({ "font-family": value });
      },
      onFlexDirection: flex("flex-direction"),
      onJustifyContent: flex("justify-content"),
      onAlignItems: flex("align-items"),
      onGap: flex("gap"),
      onDelete: () => {
        const component = selected();
        if (!component) return;
        component.remove();
        editorRef.current?.selectRemove(component);
        update((previous) => ({ ...previous, selected: null }));
      },
      onLinkChange: (href: string) => {
        const component = selected();
        const link = linkTarget.current ?? (component && linkOf(component));
        if (!link) return;
        const attributes = link.getAttributes() as Record<string, string>;
        const next = linkAttributes(attributes, href);
        const gone = Object.keys(attributes).filter((name) => !(name in next));
        if (gone.length) link.removeAttributes(gone);
        link.addAttributes(Object.fromEntries(Object.entries(next).filter(([name, value]) => attributes[name] !== value)));
        update((previous) => ({ ...previous, linkSettings: { href, isLink: true } }));
      },
      onGridAddColumn: (breakpoint: string) => stepColumns(breakpoint, 1),
      onGridRemoveColumn: (breakpoint: string) => stepColumns(breakpoint, -1),
      onGridGapChange: (breakpoint: string, gapClass: string) =>
        grid((_, classes) => {
          update((previous) => ({
            ...previous,
            gridSettings: {
              ...previous.gridSettings,
              isGrid: true,
              gap: { ...previous.gridSettings.gap, [breakpoint]: gapClass },
            },
          }));
          return setGridGap(classes, breakpoint, gapClass);
        }),
      onImageZoomChange: (zoom: number) => imageTarget()?.addStyle({ "--img-zoom": imageZoomText(zoom) }),
      onImageFitChange: (fit: string) => imageTarget()?.addStyle({ "--img-fit": fit }),
      onImageReset: () =>
        imageTarget()?.addStyle({ "--img-zoom": "1", "--img-x": "0%", "--img-y": "0%", "--img-fit": "cover" }),
      onImageWrap: () => {
        const image = selected();
        const parent = image?.parent();
        if (!image || !parent || !isImage(image) || imageFrameOf(image)) return;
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
        editorRef.current?.select(image);
      },
    };
  }, [update]);

  return { snapshot, attach, handlers };
}
