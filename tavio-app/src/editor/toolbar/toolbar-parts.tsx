import { X, type LucideIcon } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { IconButton } from "../../ui/IconButton";
import { joinClassNames } from "../../ui/join-class-names";
import { useKeepInside } from "./keep-inside";

export const surface = (isDark: boolean) =>
  isDark ? "border-white/10 bg-[#1a1a1a] text-white/85" : "border-black/10 bg-white text-black/75";

export const mutedText = (isDark: boolean) => (isDark ? "text-white/45" : "text-black/45");

export function ToolbarButton({
  icon: Icon,
  label,
  title,
  active,
  danger,
  isDark,
  onClick,
}: {
  icon: LucideIcon;
  label?: string;
  title?: string;
  active?: boolean;
  danger?: boolean;
  isDark: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title ?? label}
      aria-label={title ?? label}
      aria-pressed={active}
      onClick={onClick}
      className={joinClassNames(
        "flex h-8 items-center gap-1.5 rounded-full transition-colors duration-150",
        label ? "px-3" : "w-8 justify-center",
        active ? "bg-accent/10 text-accent" : isDark ? "hover:bg-white/10" : "hover:bg-black/5",
        danger && "hover:bg-destructive/10 hover:text-destructive",
      )}
    >
      <Icon className="h-4 w-4 shrink-0" />
      {label && <span className="whitespace-nowrap text-[11px] font-medium">{label}</span>}
    </button>
  );
}

export function Separator({ isDark }: { isDark: boolean }) {
  return <span aria-hidden className={joinClassNames("mx-1 h-6 w-px shrink-0", isDark ? "bg-white/10" : "bg-black/10")} />;
}

// A panel above the toolbar, centred on the button it belongs to.
export function Popover({
  title,
  width,
  isDark,
  onClose,
  children,
}: {
  title?: string;
  width: number;
  isDark: boolean;
  onClose: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  useKeepInside(panel);
  return (
    <div ref={panel} className="absolute bottom-full left-1/2 z-50 mb-3 -translate-x-1/2" style={{ width }}>
      <div
        role="dialog"
        aria-label={title}
        className={joinClassNames("popover-enter rounded-2xl border p-3 shadow-2xl", surface(isDark))}
      >
        {title && (
          <div className="mb-3 flex items-center justify-between">
            <h3 className={joinClassNames("text-[11px] font-semibold uppercase tracking-wider", mutedText(isDark))}>{title}</h3>
            <IconButton
              title="Close"
              onClick={onClose}
              className={joinClassNames(
                "flex h-6 w-6 items-center justify-center rounded-full",
                isDark ? "hover:bg-white/10" : "hover:bg-black/5",
              )}
            >
              <X className="h-3.5 w-3.5" />
            </IconButton>
          </div>
        )}
        {children}
      </div>
    </div>
  );
}

export function Field({ label, isDark, children }: { label: string; isDark: boolean; children: ReactNode }) {
  return (
    <div className="mb-3 last:mb-0">
      <div className={joinClassNames("mb-1.5 text-[11px] font-medium", mutedText(isDark))}>{label}</div>
      {children}
    </div>
  );
}
