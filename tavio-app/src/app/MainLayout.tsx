import { lazy, Suspense, type ReactNode } from "react";
import { RailButton, type RailIcon } from "./RailButton";
import type { ViewId } from "./views";
import { DashboardView } from "../views/DashboardView";
import { DomainsView } from "../views/DomainsView";
import { SettingsView } from "../views/SettingsView";
import { UpdateBanner } from "../views/UpdateBanner";
import { EditorLoading } from "../editor/EditorLoading";

interface MainLayoutProps {
  email: string;
  view: ViewId;
  onNavigate: (view: ViewId) => void;
  updateFound: boolean;
  onDismissUpdate: () => void;
  onLogout: () => Promise<void>;
}

// The editor's code and styles, the bulk of the page's, load when the editor is first opened.
const VisualEditorView = lazy(() => import("./editor-chunk").then(({ VisualEditorView }) => ({ default: VisualEditorView })));

const rail: { id: ViewId; icon: RailIcon; tooltip: string }[] = [
  { id: "dashboard", icon: "home", tooltip: "Dashboard" },
  { id: "subdomain", icon: "globe", tooltip: "Domains" },
  { id: "hybrid", icon: "hybrid", tooltip: "Visual Editor" },
];

export function MainLayout({ email, view, onNavigate, updateFound, onDismissUpdate, onLogout }: MainLayoutProps) {
  const railButton = ({ id, icon, tooltip }: (typeof rail)[number]) => (
    <RailButton key={id} icon={icon} tooltip={tooltip} isActive={view === id} onClick={() => onNavigate(id)} />
  );

  // Only the current view exists; leaving one drops it with its state.
  let current: ReactNode;
  switch (view) {
    case "dashboard":
      current = (
        <DashboardView email={email} onNavigateToSubdomain={() => onNavigate("subdomain")} />
      );
      break;
    case "subdomain":
      current = <DomainsView />;
      break;
    case "hybrid":
      current = (
        <Suspense fallback={<EditorLoading />}>
          <VisualEditorView />
        </Suspense>
      );
      break;
    case "settings":
      current = <SettingsView email={email} onLogout={onLogout} />;
      break;
  }

  return (
    <div className="min-h-screen bg-surface">
      {updateFound && (
        <div className="ml-20">
          <UpdateBanner onDismiss={onDismissUpdate} />
        </div>
      )}
      <nav className="fixed inset-y-0 left-0 z-10 flex w-20 flex-col items-center gap-4 border-r border-shadow-dark/20 bg-surface pt-14 pb-4">
        <button
          type="button"
          title="Home"
          onClick={() => onNavigate("dashboard")}
          className="titlebar-no-drag mb-4 transition-transform duration-200 hover:scale-105"
        >
          <img
            src="/logo-64.png"
            alt="Tavio"
            className="h-12 w-12 object-contain drop-shadow-[2px_2px_5px_rgba(0,0,0,0.3)]"
          />
        </button>
        {rail.map(railButton)}
        <div className="flex-1" />
        {railButton({ id: "settings", icon: "settings", tooltip: "Settings" })}
      </nav>
      <main className={view === "hybrid" ? "ml-20 h-screen" : "ml-20 pt-12"}>{current}</main>
    </div>
  );
}
