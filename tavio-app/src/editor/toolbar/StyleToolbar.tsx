import type { Component } from "grapesjs";
import {
  AlignCenter,
  AlignLeft,
  AlignRight,
  Bold,
  Grid3x3,
  Image,
  Italic,
  LayoutPanelLeft,
  Link,
  Trash2,
  Type,
} from "lucide-react";
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { joinClassNames } from "../../ui/join-class-names";
import type { PageOption } from "../page-options";
import type { Breakpoint, GridSettings } from "../styling/grid-classes";
import { isBold, type ComponentKind } from "../styling/selection-facts";
import type { ComputedStyleFacts, ImageSettings, LinkSettings } from "../styling/selection-snapshot";
import { ColorPicker } from "./ColorPicker";
import { FontPopover } from "./FontPopover";
import { GridPopover } from "./GridPopover";
import { ImagePopover } from "./ImagePopover";
import { LayoutPopover } from "./LayoutPopover";
import { LinkPopover } from "./LinkPopover";
import { NumberStepper } from "./NumberStepper";
import { currentFamily, fontButtonLabel, fontChoiceValue, fontSizeNumber } from "../styling/fonts";
import { Separator, ToolbarButton, surface } from "./toolbar-parts";
import "./toolbar.css";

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

const ALIGNMENTS = [
  { value: "left", title: "Align left", icon: AlignLeft },
  { value: "center", title: "Align center", icon: AlignCenter },
  { value: "right", title: "Align right", icon: AlignRight },
] as const;

// The floating toolbar of the selected element: it shows the element's values
// and reports every action through its callbacks, changing nothing itself.
export const StyleToolbar = memo(function StyleToolbar(props: StyleToolbarProps) {
  const { isVisible, selectedComponent, componentType, computedStyle, gridSettings, imageSettings, linkSettings, isDark } = props;
  const [popover, setPopover] = useState<PopoverKey | null>(null);
  const [breakpoint, setBreakpoint] = useState<Breakpoint>("base");
  const [linkText, setLinkText] = useState(linkSettings.href);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => setLinkText(linkSettings.href), [linkSettings.href]);

  useEffect(() => {
    if (!popover) return;
    const onDown = (event: MouseEvent) => {
      // The editor repeats the canvas frame's mouse events on the frame element;
      // a press inside the page is not one in the application's document.
      if (event.target instanceof HTMLIFrameElement) return;
      if (!root.current?.contains(event.target as Node)) setPopover(null);
    };
    // Escape closes it too: it lies over the page, where it would take the
    // next click meant for the canvas.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setPopover(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [popover]);

  if (!isVisible || !selectedComponent) return null;

  const toggle = (key: PopoverKey) => setPopover((open) => (open === key ? null : key));
  const close = () => setPopover(null);
  const withPopover = (key: PopoverKey, button: ReactNode, panel: ReactNode) => (
    <div className="relative">
      {button}
      {popover === key && panel}
    </div>
  );

  // The interface's own sheet holds every offered family for the list; the
  // canvas links the chosen one into the page.
  const chooseFont = (family: string) => {
    props.onFontChange?.(fontChoiceValue(family));
    close();
  };

  const textual = componentType === "text" || componentType === "container";
  const fontSize = fontSizeNumber(computedStyle.fontSize);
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
              <ToolbarButton icon={LayoutPanelLeft} label="Layout" isDark={isDark} active={popover === "layout"} onClick={() => toggle("layout")} />,
              <LayoutPopover {...props} computedStyle={computedStyle} isDark={isDark} onClose={close} />,
            )}
            <Separator isDark={isDark} />
          </>
        )}
        {gridSettings.isGrid && (
          <>
            {withPopover(
              "grid",
              <ToolbarButton icon={Grid3x3} label="Grid" isDark={isDark} active={popover === "grid"} onClick={() => toggle("grid")} />,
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
              <ToolbarButton icon={Link} label="Link" isDark={isDark} active={popover === "link"} onClick={() => toggle("link")} />,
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
            <ToolbarButton icon={Image} label="Image" isDark={isDark} active={popover === "image"} onClick={() => toggle("image")} />,
            <ImagePopover {...props} imageSettings={imageSettings} isDark={isDark} onClose={close} />,
          )}
        {textual && (
          <>
            {withPopover(
              "font",
              <ToolbarButton
                icon={Type}
                label={fontButtonLabel(computedStyle.fontFamily)}
                title="Font"
                isDark={isDark}
                active={popover === "font"}
                onClick={() => toggle("font")}
              />,
              <FontPopover current={currentFamily(computedStyle.fontFamily)} isDark={isDark} onClose={close} onChoose={chooseFont} />,
            )}
            <NumberStepper label="Font size" isDark={isDark} min={8} max={120} value={fontSize} onChange={(size) => props.onFontSize?.(`${size}px`)} />
            <Separator isDark={isDark} />
            <ToolbarButton icon={Bold} title="Bold" isDark={isDark} active={isBold(computedStyle.fontWeight)} onClick={() => props.onToggleBold?.()} />
            <ToolbarButton
              icon={Italic}
              title="Italic"
              isDark={isDark}
              active={computedStyle.fontStyle === "italic"}
              onClick={() => props.onToggleItalic?.()}
            />
            {ALIGNMENTS.map(({ value, title, icon }) => (
              <ToolbarButton
                key={value}
                icon={icon}
                title={title}
                isDark={isDark}
                active={computedStyle.textAlign === value}
                onClick={() => props.onTextAlign?.(value)}
              />
            ))}
            <ColorPicker value={computedStyle.color} onChange={(hex) => props.onColorChange?.(hex)} isDark={isDark} />
            <Separator isDark={isDark} />
          </>
        )}
        <ToolbarButton icon={Trash2} title="Delete" danger isDark={isDark} onClick={() => props.onDelete?.()} />
      </div>
    </div>
  );
});
