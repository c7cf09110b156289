import { BREAKPOINTS, gapStep, type Breakpoint, type GridSettings } from "../styling/grid-classes";
import { NumberStepper } from "./NumberStepper";
import { SegmentedControl } from "./SegmentedControl";
import { Field, Popover } from "./toolbar-parts";

const BREAKPOINT_LABELS: Record<Breakpoint, string> = { base: "All", sm: "SM", md: "MD", lg: "LG", xl: "XL", "2xl": "2XL" };
const OPTIONS = BREAKPOINTS.map((value) => ({ value, label: BREAKPOINT_LABELS[value] }));

export interface GridPopoverProps {
  gridSettings: GridSettings;
  breakpoint: Breakpoint;
  onBreakpoint: (breakpoint: Breakpoint) => void;
  isDark: boolean;
  onClose: () => void;
  onGridAddColumn?: (breakpoint: string) => void;
  onGridRemoveColumn?: (breakpoint: string) => void;
  onGridGapChange?: (breakpoint: string, gapClass: string) => void;
}

export function GridPopover({ gridSettings, breakpoint, onBreakpoint, isDark, onClose, ...on }: GridPopoverProps) {
  const columns = gridSettings.cols[breakpoint] ?? 1;
  return (
    <Popover title="Grid" width={260} isDark={isDark} onClose={onClose}>
      <Field label="Breakpoint" isDark={isDark}>
        <SegmentedControl size="sm" isDark={isDark} options={OPTIONS} value={breakpoint} onChange={(value) => onBreakpoint(value as Breakpoint)} />
      </Field>
      <div className="flex items-start justify-between gap-3">
        <Field label="Columns" isDark={isDark}>
          <NumberStepper
            label="Columns"
            isDark={isDark}
            min={1}
            max={12}
            value={columns}
            onChange={(next) => (next > columns ? on.onGridAddColumn?.(breakpoint) : next < columns && on.onGridRemoveColumn?.(breakpoint))}
          />
        </Field>
        <Field label="Gap" isDark={isDark}>
          <NumberStepper
            label="Gap"
            isDark={isDark}
            min={0}
            max={12}
            value={gapStep(gridSettings.gap[breakpoint])}
            onChange={(next) => on.onGridGapChange?.(breakpoint, `gap-${next}`)}
          />
        </Field>
      </div>
    </Popover>
  );
}
