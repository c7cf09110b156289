import { joinClassNames } from "./join-class-names";

// The product logo at 64 px with its drop shadow, as the loading and sign-in screens show it.
export function Logo({ className }: { className?: string }) {
  return (
    <img
      src="/logo-64.png"
      alt="Tavio"
      className={joinClassNames("h-16 w-16 object-contain drop-shadow-[3px_3px_6px_rgba(0,0,0,0.35)]", className)}
    />
  );
}
