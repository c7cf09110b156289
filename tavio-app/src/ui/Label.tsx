import { forwardRef, type LabelHTMLAttributes } from "react";
import { joinClassNames } from "./join-class-names";

export const Label = forwardRef<HTMLLabelElement, LabelHTMLAttributes<HTMLLabelElement>>(function Label(
  { className, ...props },
  ref,
) {
  return (
    <label
      ref={ref}
      className={joinClassNames(
        "text-sm font-medium leading-none",
        "text-text-secondary",
        "tracking-wide",
        "peer-disabled:cursor-not-allowed peer-disabled:opacity-70",
        className,
      )}
      {...props}
    />
  );
});
Label.displayName = "Label";
