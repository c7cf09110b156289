import { CircleAlert } from "lucide-react";
import { Button } from "../ui/Button";

// In the view's place when the list of synced files could not be read.
export function EditorLoadFailure({ error, onRetry }: { error: string; onRetry: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 text-center" data-testid="visual-editor">
      <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-destructive/10 text-destructive">
        <CircleAlert className="h-7 w-7" />
      </div>
      <h2 className="text-lg font-medium text-text-primary">Something went wrong</h2>
      <p className="max-w-md text-sm text-text-secondary">{error}</p>
      <Button variant="raised" onClick={onRetry}>
        Try Again
      </Button>
    </div>
  );
}
