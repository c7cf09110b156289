import { joinClassNames } from "./join-class-names";

interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  className?: string;
  "aria-label"?: string;
}

// Moves only when its owner changes `checked`.
export function ToggleSwitch({ checked, onChange, disabled, className, ...rest }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      aria-label={rest["aria-label"]}
      className={joinClassNames(
        "relative inline-flex h-7 w-12 items-center rounded-full",
        "titlebar-no-drag",
        "transition-colors duration-200 ease-out",
        "shadow-[inset_3px_3px_8px_var(--color-shadow-dark),inset_-2px_-2px_6px_var(--color-shadow-light),0_1px_0_rgba(255,255,255,0.4)]",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/50 focus-visible:ring-offset-2 focus-visible:ring-offset-surface-panel",
        disabled && "opacity-50 cursor-not-allowed",
        checked ? "bg-accent/20" : "bg-surface-sidebar",
        className,
      )}
    >
      <span
        className={joinClassNames(
          "inline-block h-5 w-5 rounded-full",
          "transition-transform duration-200 ease-out",
          checked
            ? "translate-x-6 bg-accent shadow-[2px_2px_6px_rgba(154,122,72,0.4),-1px_-1px_4px_rgba(212,184,122,0.5),inset_0_1px_0_rgba(255,255,255,0.3)]"
            : "translate-x-1 bg-surface-float shadow-[2px_2px_6px_var(--color-shadow-dark),-1px_-1px_4px_var(--color-shadow-light),inset_0_1px_0_rgba(255,255,255,0.5)]",
        )}
      />
    </button>
  );
}
