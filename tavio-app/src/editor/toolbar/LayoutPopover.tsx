import { AlignHorizontalJustifyCenter, AlignHorizontalJustifyEnd, AlignHorizontalJustifyStart, Maximize2 } from "lucide-react";
import type { ComputedStyleFacts } from "../styling/selection-snapshot";
import { SegmentedControl } from "./SegmentedControl";
import { Field, Popover } from "./toolbar-parts";

const icon = "h-3.5 w-3.5";
const DIRECTIONS = [
  { value: "column", label: "Vertical" },
  { value: "row", label: "Horizontal" },
];
const DISTRIBUTIONS = [
  { value: "flex-start", icon: <AlignHorizontalJustifyStart className={icon} /> },
  { value: "center", icon: <AlignHorizontalJustifyCenter className={icon} /> },
  { value: "flex-end", icon: <AlignHorizontalJustifyEnd className={icon} /> },
  { value: "space-between", icon: <Maximize2 className={`${icon} rotate-45`} /> },
];
const ALIGNMENTS = [
  { value: "stretch", label: "Stretch" },
  { value: "flex-start", label: "Start" },
  { value: "center", label: "Center" },
  { value: "flex-end", label: "End" },
];
const GAPS = [
  { value: "0px", label: "0" },
  { value: "4px", label: "4" },
  { value: "12px", label: "12" },
  { value: "24px", label: "24" },
];

export interface LayoutPopoverProps {
  computedStyle: ComputedStyleFacts;
  isDark: boolean;
  onClose: () => void;
  onFlexDirection?: (value: string) => void;
  onJustifyContent?: (value: string) => void;
  onAlignItems?: (value: string) => void;
  onGap?: (value: string) => void;
}

export function LayoutPopover({ computedStyle, isDark, onClose, ...on }: LayoutPopoverProps) {
  const noop = () => {};
  return (
    <Popover title="Layout" width={280} isDark={isDark} onClose={onClose}>
      <Field label="Direction" isDark={isDark}>
        <SegmentedControl size="sm" isDark={isDark} options={DIRECTIONS} value={computedStyle.flexDirection || "column"} onChange={on.onFlexDirection ?? noop} />
      </Field>
      <Field label="Distribute" isDark={isDark}>
        <SegmentedControl isDark={isDark} options={DISTRIBUTIONS} value={computedStyle.justifyContent || "flex-start"} onChange={on.onJustifyContent ?? noop} />
      </Field>
      <Field label="Align" isDark={isDark}>
        <SegmentedControl size="sm" isDark={isDark} options={ALIGNMENTS} value={computedStyle.alignItems || "stretch"} onChange={on.onAlignItems ?? noop} />
      </Field>
      <Field label="Gap" isDark={isDark}>
        <SegmentedControl size="sm" isDark={isDark} options={GAPS} value={computedStyle.gap || "0px"} onChange={on.onGap ?? noop} />
      </Field>
    </Popover>
  );
}
