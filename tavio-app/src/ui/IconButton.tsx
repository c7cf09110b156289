import type { ButtonHTMLAttributes } from "react";

// A button that shows only an icon: its title names it, to the pointer and to assistive tools alike.
export function IconButton({ title, ...rest }: ButtonHTMLAttributes<HTMLButtonElement> & { title: string }) {
  return <button type="button" title={title} aria-label={title} {...rest} />;
}
