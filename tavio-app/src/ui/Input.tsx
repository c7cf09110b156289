import { forwardRef, type InputHTMLAttributes } from "react";
import { useTheme } from "../theme/ThemeProvider";
import { joinClassNames } from "./join-class-names";

const shadows = {
  light: {
    rest: "shadow-[inset_3px_3px_8px_var(--color-shadow-dark),inset_-2px_-2px_6px_var(--color-shadow-light),0_1px_0_rgba(255,255,255,0.5)]",
    focus:
      "focus:shadow-[inset_3px_3px_8px_var(--color-shadow-dark),inset_-2px_-2px_6px_var(--color-shadow-light),0_0_0_2px_var(--color-surface-panel),0_0_0_4px_var(--color-accent-muted)]",
  },
  dark: {
    rest: "shadow-[inset_0_2px_6px_rgba(0,0,0,0.5),0_1px_0_rgba(201,163,102,0.15)]",
    focus:
      "focus:shadow-[inset_0_2px_6px_rgba(0,0,0,0.5),0_1px_0_rgba(201,163,102,0.2),0_0_0_2px_var(--color-surface-panel),0_0_0_3px_var(--color-accent-muted)]",
  },
};

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, type, ...props },
  ref,
) {
  const { resolvedTheme } = useTheme();
  const shadow = shadows[resolvedTheme];
  return (
    <input
      ref={ref}
      type={type}
      className={joinClassNames(
        "flex h-10 w-full rounded-[10px] px-4 py-2",
        "bg-surface-sidebar",
        shadow.rest,
        "text-sm text-text-primary font-normal",
        "placeholder:text-text-muted/70",
        "transition-shadow duration-150 ease-out",
        "focus:outline-none",
        shadow.focus,
        "disabled:cursor-not-allowed disabled:opacity-50",
        "titlebar-no-drag",
        "file:border-0 file:bg-transparent file:text-sm file:font-medium file:text-text-secondary",
        className,
      )}
      {...props}
    />
  );
});
Input.displayName = "Input";
