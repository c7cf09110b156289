import { forwardRef, type HTMLAttributes } from "react";
import { joinClassNames } from "./join-class-names";

type DivProps = HTMLAttributes<HTMLDivElement>;

function part(name: string, classes: string) {
  const Part = forwardRef<HTMLDivElement, DivProps>(function CardPart({ className, ...props }, ref) {
    return <div ref={ref} className={joinClassNames(classes, className)} {...props} />;
  });
  Part.displayName = name;
  return Part;
}

export const Card = part(
  "Card",
  "rounded-[20px] bg-surface-panel shadow-[10px_10px_24px_var(--color-shadow-dark),-8px_-8px_20px_var(--color-shadow-light),inset_0_1px_0_rgba(255,255,255,0.6)] border border-white/20",
);
export const CardHeader = part("CardHeader", "flex flex-col space-y-1.5 p-6 pb-4");
export const CardContent = part("CardContent", "p-6 pt-2");
export const CardFooter = part("CardFooter", "flex items-center p-6 pt-0");

export const CardTitle = forwardRef<HTMLHeadingElement, HTMLAttributes<HTMLHeadingElement>>(function CardTitle(
  { className, ...props },
  ref,
) {
  return (
    <h3
      ref={ref}
      className={joinClassNames(
        "font-display text-xl font-semibold leading-none tracking-tight text-text-primary",
        className,
      )}
      {...props}
    />
  );
});
CardTitle.displayName = "CardTitle";

export const CardDescription = forwardRef<HTMLParagraphElement, HTMLAttributes<HTMLParagraphElement>>(
  function CardDescription({ className, ...props }, ref) {
    return <p ref={ref} className={joinClassNames("text-sm text-text-tertiary leading-relaxed", className)} {...props} />;
  },
);
CardDescription.displayName = "CardDescription";
