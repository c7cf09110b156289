import { AlignCenter, AlignLeft, AlignRight, Bold, Italic, Type } from "lucide-react";
import { currentFamily, fontButtonLabel, fontChoiceValue, fontSizeNumber } from "../styling/fonts";
import { isBold } from "../styling/selection-facts";
import type { ComputedStyleFacts } from "../styling/selection-snapshot";
import { ColorPicker } from "./ColorPicker";
import { FontPopover } from "./FontPopover";
import { NumberStepper } from "./NumberStepper";
import type { StyleToolbarCallbacks } from "./StyleToolbar";
import { Separator, ToolbarButton } from "./toolbar-parts";

const ALIGNMENTS = [
  { value: "left", title: "Align left", icon: AlignLeft },
  { value: "center", title: "Align center", icon: AlignCenter },
  { value: "right", title: "Align right", icon: AlignRight },
] as const;

type TextCallbacks = Pick<
  StyleToolbarCallbacks,
  "onFontChange" | "onFontSize" | "onToggleBold" | "onToggleItalic" | "onTextAlign" | "onColorChange"
>;

interface TextControlsProps extends TextCallbacks {
  computedStyle: ComputedStyleFacts;
  isDark: boolean;
  fontsOpen: boolean;
  onToggleFonts: () => void;
  onCloseFonts: () => void;
}

// The toolbar's controls of a text: font, size, weight, slant, alignment and colour.
export function TextControls(props: TextControlsProps) {
  const { computedStyle, isDark, fontsOpen } = props;
  // The interface's own sheet holds every offered family for the list; the
  // canvas links the chosen one into the page.
  const chooseFont = (family: string) => {
    props.onFontChange?.(fontChoiceValue(family));
    props.onCloseFonts();
  };
  return (
    <>
      <div className="relative">
        <ToolbarButton
          icon={Type}
          label={fontButtonLabel(computedStyle.fontFamily)}
          title="Font"
          isDark={isDark}
          active={fontsOpen}
          onClick={props.onToggleFonts}
        />
        {fontsOpen && (
          <FontPopover current={currentFamily(computedStyle.fontFamily)} isDark={isDark} onClose={props.onCloseFonts} onChoose={chooseFont} />
        )}
      </div>
      <NumberStepper
        label="Font size"
        isDark={isDark}
        min={8}
        max={120}
        value={fontSizeNumber(computedStyle.fontSize)}
        onChange={(size) => props.onFontSize?.(`${size}px`)}
      />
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
  );
}
