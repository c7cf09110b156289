import { LayoutTemplate } from "lucide-react";

// Stands in for the visual editor until it is built; it fills the window's height like the editor will.
export function VisualEditorView(_props: { onAuthError?: (failure: unknown) => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-center">
      <LayoutTemplate className="h-10 w-10 text-accent" />
      <h1 className="font-display text-2xl font-medium">Visual Editor</h1>
      <p className="text-sm text-text-muted">The visual editor is not part of this build yet.</p>
    </div>
  );
}
