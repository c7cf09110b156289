import type { ReactNode } from "react";
import { joinClassNames } from "../../ui/join-class-names";

export interface SegmentOption {
  value: string;
  label?: string;
  icon?: ReactNode;
}

export interface SegmentedControlProps {
  options: readonly SegmentOption[];
  value: string;
  onChange: (value: string) => void;
  isDark: boolean;
  size?: "sm" | "md";
}

export function SegmentedControl({ options, value, onChange, isDark, size = "md" }: SegmentedControlProps) {
  return (
    <div
      role="radiogroup"
      className={joinClassNames("flex w-full rounded-full", isDark ? "bg-white/5" : "bg-black/5", size === "sm" ? "p-1" : "p-1.5")}
    >
      {options.map((option) => {
        const active = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={active}
            aria-label={option.label ?? option.value}
            title={option.label ? undefined : option.value}
            onClick={() => onChange(option.value)}
            className={joinClassNames(
              "flex flex-1 items-center justify-center gap-1.5 rounded-full text-[11px] font-medium transition-all duration-150",
              size === "sm" ? "px-2 py-1" : "px-3 py-1.5",
              active
                ? isDark
                  ? "bg-white/10 text-white shadow-sm"
                  : "bg-white text-black shadow-[0_1px_3px_rgba(0,0,0,0.12)]"
                : isDark
                  ? "text-white/45 hover:text-white/80"
                  : "text-black/45 hover:text-black/80",
            )}
          >
            {option.icon}
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
