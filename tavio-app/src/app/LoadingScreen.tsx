import { LoaderCircle } from "lucide-react";
import { Logo } from "../ui/Logo";

export function LoadingScreen() {
  return (
    <div className="titlebar-drag-region flex min-h-screen items-center justify-center bg-surface">
      <div className="titlebar-no-drag flex flex-col items-center gap-4">
        <Logo />
        <LoaderCircle className="h-6 w-6 animate-spin text-text-muted" />
      </div>
    </div>
  );
}
