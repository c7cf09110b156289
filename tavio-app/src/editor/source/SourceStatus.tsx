import { FileText, LoaderCircle } from "lucide-react";
import type { SourceState } from "./source-state";

// The source panel while no file is open: none chosen, one being read, or one that could not be read.
export function SourceStatus({ state }: { state: Exclude<SourceState, { status: "ready" }> }) {
  if (state.status === "empty") {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-text-muted">
        <FileText className="h-6 w-6" />
        <p className="text-sm">Click an element to edit its source</p>
      </div>
    );
  }
  if (state.status === "loading") {
    return (
      <div className="flex h-full items-center justify-center text-text-muted">
        <LoaderCircle className="h-6 w-6 animate-spin" />
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 px-4 text-center text-destructive">
      <FileText className="h-6 w-6" />
      <p className="text-sm" data-testid="source-error">
        {state.message}
      </p>
    </div>
  );
}
