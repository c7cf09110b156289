import type { Component } from "grapesjs";
import { Grid3x3, Image, LayoutPanelLeft, Link, Trash2, type LucideIcon } from "lucide-react";
import { memo, useEffect, useState, type ReactNode } from "react";
import { joinClassNames } from "../../ui/join-class-names";
import type { PageOption } from "../page-options";
import type { Breakpoint, GridSettings } from "../styling/grid-classes";
import type { ComponentKind } from "../styling/selection-facts";
import type { ComputedStyleFacts, ImageSettings, LinkSettings } from "../styling/selection-snapshot";
import { GridPopover } from "./GridPopover";
import { ImagePopover } from "./ImagePopover";
import { LayoutPopover } from "./LayoutPopover";
import { LinkPopover } from "./LinkPopover";
import { TextControls } from "./TextControls";
import { Separator, ToolbarButton, surface } from "./toolbar-parts";
import { useOpenPopover } from "./use-open-popover";

type PopoverKey = "layout" | "grid" | "link" | "image" | "font";

export interface StyleToolbarCallbacks {
  onFlexDirection?: (value: string) => void;
  onJustifyContent?: (value: string) => void;
  onAlignItems?: (value: string) => void;
  onGap?: (value: string) => void;
  onGridAddColumn?: (breakpoint: string) => void;
  onGridRemoveColumn?: (breakpoint: string) => void;
  onGridGapChange?: (breakpoint: string, gapClass: string) => void;
  onLinkChange?: (href: string) => void;
  onImageZoomChange?: (zoom: number) => void;
  onImageFitChange?: (fit: string) => void;
  onImageReset?: () => void;
  onImageWrap?: () => void;
  onFontChange?: (value: string) => void;
  onFontSize?: (value: string) => void;
  onToggleBold?: () => void;
  onToggleItalic?: () => void;
  onTextAlign?: (value: string) => void;
  onColorChange?: (hex: string) => void;
  onDelete?: () => void;
}

export interface StyleToolbarProps extends StyleToolbarCallbacks {
  isVisible: boolean;
  selectedComponent: Component | null;
  componentType: ComponentKind;
  computedStyle: ComputedStyleFacts;
  gridSettings: GridSettings;
  imageSettings: ImageSettings;
  linkSettings: LinkSettings;
  pageOptions?: readonly PageOption[];
  isDark: boolean;
}

// The floating toolbar of the selected element: it shows the element's values
// and reports every action through its callbacks, changing nothing itself.
export const StyleToolbar = memo(function StyleToolbar(props: StyleToolbarProps) {
  const { isVisible, selectedComponent, componentType, computedStyle, gridSettings, imageSettings, linkSettings, isDark } = props;
  const { popover, toggle, close, root } = useOpenPopover<PopoverKey>();
  const [breakpoint, setBreakpoint] = useState<Breakpoint>("base");
  const [linkText, setLinkText] = useState(linkSettings.href);

  useEffect(() => setLinkText(linkSettings.href), [linkSettings.href]);

  if (!isVisible || !selectedComponent) return null;

  const withPopover = (key: PopoverKey, button: ReactNode, panel: ReactNode) => (
    <div className="relative">
      {button}
      {popover === key && panel}
    </div>
  );
  const popoverButton = (key: PopoverKey, icon: LucideIcon, label: string) => (
    <ToolbarButton icon={icon} label={label} isDark={isDark} active={popover === key} onClick={() => toggle(key)} />
  );

  return (
    <div
      className="absolute bottom-6 left-1/2 z-[100] w-max max-w-[calc(100%-2rem)] -translate-x-1/2"
      data-testid="style-toolbar"
    >
      <div
        ref={root}
        role="toolbar"
        aria-label="Style"
        className={joinClassNames(
          // A canvas too narrow for one row gets two: nothing spills over the side panels.
          "toolbar-enter flex flex-wrap items-center justify-center gap-0.5 rounded-full border px-2 py-1.5 shadow-2xl",
          surface(isDark),
        )}
      >
        {componentType === "container" && (
          <>
            {withPopover(
              "layout",
              popoverButton("layout", LayoutPanelLeft, "Layout"),
              <LayoutPopover {...props} computedStyle={computedStyle} isDark={isDark} onClose={close} />,
            )}
            <Separator isDark={isDark} />
          </>
        )}
        {gridSettings.isGrid && (
          <>
            {withPopover(
              "grid",
              popoverButton("grid", Grid3x3, "Grid"),
              <GridPopover
                gridSettings={gridSettings}
                breakpoint={breakpoint}
                onBreakpoint={setBreakpoint}
                isDark={isDark}
                onClose={close}
                onGridAddColumn={props.onGridAddColumn}
                onGridRemoveColumn={props.onGridRemoveColumn}
                onGridGapChange={props.onGridGapChange}
              />,
            )}
            <Separator isDark={isDark} />
          </>
        )}
        {linkSettings.isLink && (
          <>
            {withPopover(
              "link",
              popoverButton("link", Link, "Link"),
              <LinkPopover
                text={linkText}
                onText={setLinkText}
                pageOptions={props.pageOptions ?? []}
                isDark={isDark}
                onClose={close}
                onLinkChange={props.onLinkChange}
              />,
            )}
            <Separator isDark={isDark} />
          </>
        )}
        {componentType === "image" &&
          withPopover(
            "image",
            popoverButton("image", Image, "Image"),
            <ImagePopover {...props} imageSettings={imageSettings} isDark={isDark} onClose={close} />,
          )}
        {(componentType === "text" || componentType === "container") && (
          <TextControls
            {...props}
            fontsOpen={popover === "font"}
            onToggleFonts={() => toggle("font")}
            onCloseFonts={close}
          />
        )}
        <ToolbarButton icon={Trash2} title="Delete" danger isDark={isDark} onClick={() => props.onDelete?.()} />
      </div>
    </div>
  );
});
