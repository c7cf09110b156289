import { AlertCircle, LoaderCircle } from "lucide-react";

// What covers the canvas while its page is loading, or when the folder has none.
export function CanvasCover({ loading, loadError }: { loading: boolean; loadError: string | null }) {
  return (
    <>
      {loadError !== null && (
        <div
          className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-3 bg-surface-canvas text-text-muted"
          data-testid="canvas-message"
        >
          <AlertCircle className="h-8 w-8" />
          <p className="text-sm">No page for this folder</p>
        </div>
      )}
      {loading && loadError === null && (
        <div className="absolute inset-0 z-10 flex items-center justify-center bg-white/80">
          <LoaderCircle className="h-8 w-8 animate-spin text-text-muted" />
        </div>
      )}
    </>
  );
}
