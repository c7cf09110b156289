import { useCallback, useEffect, useState } from "react";
import { isAuthError } from "../bridge/auth-error";
import { checkAuth, logout } from "../bridge/commands";
import { FailureReportProvider } from "../bridge/failure-report";
import { LoadingScreen } from "./LoadingScreen";
import { MainLayout } from "./MainLayout";
import { listenToTray } from "../bridge/tray";
import { checkForUpdate } from "../bridge/updates";
import type { ViewId } from "./views";
import { AuthView } from "../views/AuthView";

export function App() {
  const [signedIn, setSignedIn] = useState(false);
  const [loading, setLoading] = useState(true);
  const [email, setEmail] = useState<string | null>(null);
  const [view, setView] = useState<ViewId>("dashboard");
  const [updateFound, setUpdateFound] = useState(false);

  useEffect(() => {
    checkAuth()
      .then((user) => {
        if (user) {
          setSignedIn(true);
          setEmail(user.email);
        }
      })
      .catch((failure) => console.error("Auth check failed:", failure))
      .finally(() => setLoading(false));
    checkForUpdate()
      .then((result) => result.available && setUpdateFound(true))
      .catch((failure) => console.error("Update check failed:", failure));
  }, []);

  useEffect(
    () => listenToTray({ openSettings: () => setView("settings"), updateFound: () => setUpdateFound(true) }),
    [],
  );

  // Always ends signed out, even when the native side could not forget the account.
  const signOut = useCallback(async () => {
    try {
      await logout();
    } catch (failure) {
      console.error("Logout failed:", failure);
    }
    setSignedIn(false);
    setEmail(null);
    setView("dashboard");
  }, []);

  const onAuthError = useCallback(
    (failure: unknown) => {
      if (!isAuthError(failure)) return;
      console.warn("Auth error detected, forcing re-login:", failure);
      void signOut();
    },
    [signOut],
  );

  const onAuthenticated = useCallback((address: string) => {
    setEmail(address);
    setSignedIn(true);
  }, []);

  if (loading) return <LoadingScreen />;
  if (!signedIn) return <AuthView onAuthenticated={onAuthenticated} />;
  return (
    <FailureReportProvider value={onAuthError}>
      <MainLayout
        email={email ?? ""}
        view={view}
        onNavigate={setView}
        updateFound={updateFound}
        onDismissUpdate={() => setUpdateFound(false)}
        onLogout={signOut}
      />
    </FailureReportProvider>
  );
}
