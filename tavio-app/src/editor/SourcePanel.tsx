import { FileText } from "lucide-react";
import { forwardRef } from "react";
import { joinClassNames } from "../ui/join-class-names";
import { CollapsePanelButton } from "./CollapsePanelButton";
import { lastSegment } from "./path-names";
import { SourceEditor, type SourceEditorHandle, type SourceEditorProps } from "./source/SourceEditor";

export interface SourcePanelProps extends SourceEditorProps {
  open: boolean;
  // The collapsed panel's colours for the current look.
  floating: string;
  onShow: (open: boolean) => void;
}

// The right panel: the source editor, or, collapsed, the source file's name.
export const SourcePanel = forwardRef<SourceEditorHandle, SourcePanelProps>(function SourcePanel(
  { open, floating, onShow, ...source },
  ref,
) {
  const { sourceFile } = source;
  if (open) {
    return (
      <aside className="group relative flex w-80 shrink-0 flex-col border-l border-border shadow-lg" data-testid="right-panel">
        <SourceEditor ref={ref} {...source} />
        <CollapsePanelButton side="right" onClick={() => onShow(false)} />
      </aside>
    );
  }
  return (
    <button
      type="button"
      title={sourceFile ? `Show ${sourceFile}` : "No file selected"}
      disabled={!sourceFile}
      className={joinClassNames("flex w-8 shrink-0 flex-col items-center gap-2 border-l py-3 disabled:opacity-50", floating)}
      onClick={() => onShow(true)}
    >
      <FileText className="h-4 w-4" />
      {sourceFile && <span className="text-xs [writing-mode:vertical-rl]">{lastSegment(sourceFile)}</span>}
    </button>
  );
});
