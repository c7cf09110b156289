import { LoaderCircle } from "lucide-react";

// The Visual Editor while its code or its files are on the way.
export function EditorLoading() {
  return (
    <div className="flex h-full items-center justify-center" data-testid="visual-editor" aria-busy="true">
      <LoaderCircle className="h-8 w-8 animate-spin text-text-muted/30" />
    </div>
  );
}
