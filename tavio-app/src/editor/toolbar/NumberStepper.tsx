import { Minus, Plus } from "lucide-react";
import { joinClassNames } from "../../ui/join-class-names";

export interface NumberStepperProps {
  value: number;
  onChange: (value: number) => void;
  min: number;
  max: number;
  isDark: boolean;
  label?: string;
}

const stepButton = "flex h-7 w-7 items-center justify-center rounded-full transition-colors disabled:cursor-default disabled:opacity-30";

export function NumberStepper({ value, onChange, min, max, isDark, label }: NumberStepperProps) {
  const hover = isDark ? "enabled:hover:bg-white/10" : "enabled:hover:bg-black/5";
  return (
    <div
      role="group"
      aria-label={label}
      className={joinClassNames("flex items-center rounded-full", isDark ? "bg-white/5 text-white/80" : "bg-black/5 text-black/70")}
    >
      <button
        type="button"
        aria-label="Decrease"
        className={joinClassNames(stepButton, hover)}
        disabled={value <= min}
        onClick={() => onChange(Math.max(min, value - 1))}
      >
        <Minus className="h-3 w-3" />
      </button>
      <span className="w-6 text-center font-mono text-[11px] tabular-nums" data-testid="stepper-value">
        {value}
      </span>
      <button
        type="button"
        aria-label="Increase"
        className={joinClassNames(stepButton, hover)}
        disabled={value >= max}
        onClick={() => onChange(Math.min(max, value + 1))}
      >
        <Plus className="h-3 w-3" />
      </button>
    </div>
  );
}
