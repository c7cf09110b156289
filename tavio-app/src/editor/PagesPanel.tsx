import { FolderOpen } from "lucide-react";
import { joinClassNames } from "../ui/join-class-names";
import { CollapsePanelButton } from "./CollapsePanelButton";
import { lastSegment } from "./path-names";
import { PageTreePanel, type PageTreePanelProps } from "./tree/PageTreePanel";

export interface PagesPanelProps extends PageTreePanelProps {
  open: boolean;
  // The collapsed panel's colours for the current look.
  floating: string;
  onShow: (open: boolean) => void;
}

// The left panel: the page tree, or, collapsed, the selected folder's name.
export function PagesPanel({ open, floating, onShow, ...tree }: PagesPanelProps) {
  const { selectedFolder } = tree;
  if (open) {
    return (
      <aside className="group relative flex w-64 shrink-0 flex-col border-r border-border" data-testid="left-panel">
        <h2 className="px-4 pb-2 pt-4 text-[11px] uppercase tracking-wider text-text-muted">Pages</h2>
        <div className="flex-1 overflow-y-auto pb-4">
          <PageTreePanel {...tree} />
        </div>
        <CollapsePanelButton side="left" onClick={() => onShow(false)} />
      </aside>
    );
  }
  return (
    <button
      type="button"
      title={`Show ${selectedFolder || "Homepage"}`}
      className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-r py-3", floating)}
      onClick={() => onShow(true)}
    >
      <FolderOpen className="h-4 w-4" />
      <span className="text-xs [writing-mode:vertical-rl] rotate-180">{lastSegment(selectedFolder) || "Homepage"}</span>
    </button>
  );
}
