import { Children, cloneElement, forwardRef, isValidElement, type ButtonHTMLAttributes, type ReactElement } from "react";
import { useTheme } from "../theme/ThemeProvider";
import { joinClassNames } from "./join-class-names";
import { mergeChildProps } from "./merge-child-props";

export type ButtonVariant = "default" | "raised" | "destructive" | "ghost" | "outline" | "secondary";
export type ButtonSize = "default" | "sm" | "icon";

const base = [
  "inline-flex items-center justify-center whitespace-nowrap font-medium",
  "transition-[transform,box-shadow] duration-150 ease-out",
  "focus-visible:outline-none",
  "disabled:pointer-events-none disabled:opacity-50",
  "titlebar-no-drag",
];

const sizes: Record<ButtonSize, string> = {
  default: "h-10 px-5 py-2 rounded-full text-sm",
  sm: "h-8 px-4 rounded-full text-xs",
  icon: "h-10 w-10 rounded-[12px]",
};

const lightVariants: Record<ButtonVariant, string> = {
  default:
    "bg-[#2F2B28] text-white/95 shadow-[0_6px_16px_rgba(44,41,38,0.4),0_2px_4px_rgba(44,41,38,0.2),inset_0_1px_0_rgba(255,255,255,0.1)] hover:translate-y-[-2px] hover:shadow-[0_10px_24px_rgba(44,41,38,0.45),0_4px_8px_rgba(44,41,38,0.25)] active:translate-y-0 active:shadow-[0_2px_8px_rgba(44,41,38,0.3),inset_0_2px_4px_rgba(0,0,0,0.15)] focus-visible:ring-2 focus-visible:ring-accent/60 focus-visible:ring-offset-2 focus-visible:ring-offset-surface-panel",
  raised:
    "bg-surface-panel text-text-primary shadow-[5px_5px_12px_var(--color-shadow-dark),-4px_-4px_10px_var(--color-shadow-light),inset_0_1px_0_rgba(255,255,255,0.5)] border border-white/30 hover:translate-y-[-2px] hover:shadow-[7px_7px_16px_var(--color-shadow-dark),-5px_-5px_14px_var(--color-shadow-lighter)] active:translate-y-0 active:shadow-[inset_3px_3px_8px_var(--color-shadow-dark),inset_-2px_-2px_6px_var(--color-shadow-light)] focus-visible:ring-2 focus-visible:ring-accent/50 focus-visible:ring-offset-2 focus-visible:ring-offset-surface-sidebar",
  destructive:
    "bg-destructive text-white/95 shadow-[0_4px_12px_rgba(161,92,92,0.35),0_2px_4px_rgba(161,92,92,0.2),inset_0_1px_0_rgba(255,255,255,0.1)] hover:translate-y-[-1px] hover:shadow-[0_6px_16px_rgba(161,92,92,0.4),0_3px_6px_rgba(161,92,92,0.25)] active:translate-y-0 active:shadow-[inset_0_2px_6px_rgba(100,50,50,0.4)] focus-visible:ring-2 focus-visible:ring-destructive/50 focus-visible:ring-offset-2",
  ghost:
    "bg-transparent text-text-secondary hover:bg-surface-warm hover:text-text-primary active:bg-surface-pressed focus-visible:ring-2 focus-visible:ring-accent/40",
  outline:
    "bg-transparent border border-border text-text-secondary hover:bg-surface-warm/60 hover:text-text-primary active:bg-surface-pressed focus-visible:ring-2 focus-visible:ring-accent/40",
  secondary:
    "bg-surface-panel text-text-secondary shadow-[3px_3px_8px_var(--color-shadow-dark),-2px_-2px_6px_var(--color-shadow-light),inset_0_1px_0_rgba(255,255,255,0.4)] border border-white/20 hover:text-text-primary hover:shadow-[4px_4px_10px_var(--color-shadow-dark),-3px_-3px_8px_var(--color-shadow-light)] active:shadow-[inset_2px_2px_5px_var(--color-shadow-dark),inset_-1px_-1px_4px_var(--color-shadow-light)] focus-visible:ring-2 focus-visible:ring-accent/40",
};

const darkVariants: Record<ButtonVariant, string> = {
  default:
    "bg-[#3A3836] text-white/95 shadow-[0_4px_12px_rgba(0,0,0,0.4),inset_0_1px_0_rgba(201,163,102,0.25)] hover:translate-y-[-2px] hover:shadow-[0_6px_16px_rgba(0,0,0,0.5),inset_0_1px_0_rgba(201,163,102,0.35)] active:translate-y-0 active:shadow-[inset_0_2px_4px_rgba(0,0,0,0.3)] focus-visible:ring-2 focus-visible:ring-accent/60 focus-visible:ring-offset-2 focus-visible:ring-offset-surface-panel",
  raised:
    "bg-surface-panel text-text-primary border border-white/5 shadow-[0_3px_10px_rgba(0,0,0,0.35),inset_0_1px_0_rgba(201,163,102,0.2)] hover:translate-y-[-2px] hover:shadow-[0_5px_14px_rgba(0,0,0,0.4),inset_0_1px_0_rgba(201,163,102,0.3)] active:translate-y-0 active:shadow-[inset_0_2px_4px_rgba(0,0,0,0.3)] focus-visible:ring-2 focus-visible:ring-accent/50 focus-visible:ring-offset-2 focus-visible:ring-offset-surface-sidebar",
  destructive:
    "bg-destructive text-white/95 shadow-[0_4px_12px_rgba(0,0,0,0.4),inset_0_1px_0_rgba(201,163,102,0.2)] hover:translate-y-[-1px] hover:shadow-[0_6px_16px_rgba(0,0,0,0.5),inset_0_1px_0_rgba(201,163,102,0.3)] active:translate-y-0 active:shadow-[inset_0_2px_6px_rgba(0,0,0,0.4)] focus-visible:ring-2 focus-visible:ring-destructive/50 focus-visible:ring-offset-2",
  ghost:
    "bg-transparent text-text-secondary hover:bg-accent/10 hover:text-text-primary active:bg-accent/15 focus-visible:ring-2 focus-visible:ring-accent/40",
  outline:
    "bg-transparent border border-accent/20 text-text-secondary hover:bg-accent/10 hover:text-text-primary hover:border-accent/30 active:bg-accent/15 focus-visible:ring-2 focus-visible:ring-accent/40",
  secondary:
    "bg-surface-panel text-text-secondary border border-white/5 shadow-[0_2px_8px_rgba(0,0,0,0.3),inset_0_1px_0_rgba(201,163,102,0.18)] hover:text-text-primary hover:shadow-[0_3px_10px_rgba(0,0,0,0.35),inset_0_1px_0_rgba(201,163,102,0.25)] active:shadow-[inset_0_2px_4px_rgba(0,0,0,0.3)] focus-visible:ring-2 focus-visible:ring-accent/40",
};

// An unknown or empty variant draws the base and size classes only.
export function buttonClassNames(
  theme: "light" | "dark",
  variant: string = "default",
  size: ButtonSize = "default",
  className?: string,
): string {
  const variants: Record<string, string> = theme === "dark" ? darkVariants : lightVariants;
  return joinClassNames(base, sizes[size], Object.hasOwn(variants, variant) ? variants[variant] : "", className);
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  asChild?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "default", size = "default", asChild = false, className, ...props },
  ref,
) {
  const { resolvedTheme } = useTheme();
  const classes = buttonClassNames(resolvedTheme, variant, size, className);
  if (asChild) {
    const child = Children.only(props.children);
    if (!isValidElement(child)) throw new Error("Button with asChild needs one element as its child");
    const { children: _ignored, ...own } = props;
    return cloneElement(child as ReactElement, mergeChildProps({ ...own, className: classes, ref }, child.props as Record<string, unknown>));
  }
  return <button ref={ref} className={classes} {...props} />;
});
Button.displayName = "Button";
