import { useCallback, useEffect, useState } from "react";
import { isAuthError } from "../bridge/auth-error";
import { logout } from "../bridge/commands";
import { FailureReportProvider } from "../bridge/failure-report";
import { type AuthAnswer } from "./first-auth";
import { LoadingScreen } from "./LoadingScreen";
import { MainLayout } from "./MainLayout";
import { listenToTray } from "../bridge/tray";
import { checkForUpdate } from "../bridge/updates";
import type { ViewId } from "./views";
import { AuthView } from "../views/AuthView";

interface AppProps {
  // The sign-in check, started as the page started; `early` is its answer if
  // it came before the first render.
  auth: Promise<AuthAnswer>;
  early: AuthAnswer | null;
}

export function App({ auth, early }: AppProps) {
  const [signedIn, setSignedIn] = useState(early?.user != null);
  const [loading, setLoading] = useState(early === null);
  const [email, setEmail] = useState<string | null>(early?.user?.email ?? null);
  const [view, setView] = useState<ViewId>("dashboard");
  const [updateFound, setUpdateFound] = useState(false);

  useEffect(() => {
    if (early === null) {
      void auth.then(({ user }) => {
        if (user) {
          setSignedIn(true);
          setEmail(user.email);
        }
        setLoading(false);
      });
    }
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
