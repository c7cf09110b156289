import { ChevronLeft, ChevronRight } from "lucide-react";
import { IconButton } from "../ui/IconButton";
import { joinClassNames } from "../ui/join-class-names";

// Shown on a side panel's inner edge while the pointer is over the panel.
export function CollapsePanelButton({ side, onClick }: { side: "left" | "right"; onClick: () => void }) {
  const Chevron = side === "left" ? ChevronLeft : ChevronRight;
  return (
    <IconButton
      title="Collapse panel"
      className={joinClassNames(
        "absolute top-1/2 z-10 hidden h-6 w-6 -translate-y-1/2 items-center justify-center rounded-full border border-border bg-surface-float group-hover:flex",
        side === "left" ? "-right-3" : "-left-3",
      )}
      onClick={onClick}
    >
      <Chevron className="h-4 w-4" />
    </IconButton>
  );
}
