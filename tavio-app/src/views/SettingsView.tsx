import { useCallback, useEffect, useState, type ReactNode } from "react";
import {
  CircleCheckBig,
  Download,
  ExternalLink,
  Info,
  LoaderCircle,
  LogOut,
  Monitor,
  Moon,
  Palette,
  Sun,
  Terminal,
  TriangleAlert,
  User,
  type LucideIcon,
} from "lucide-react";
import { SITE_DOMAIN } from "../settings";
import {
  getAccessToken,
  getApiBaseUrl,
  getAppVersion,
  getShowDebugLogs,
  openInBrowser,
  setShowDebugLogs,
} from "../bridge/commands";
import { checkForUpdate } from "../bridge/updates";
import { useAction } from "../bridge/use-action";
import { useTheme } from "../theme/ThemeProvider";
import type { ThemeChoice } from "../theme/theme-choice";
import { Button } from "../ui/Button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { joinClassNames } from "../ui/join-class-names";
import { Label } from "../ui/Label";
import { ToggleSwitch } from "../ui/ToggleSwitch";
import { avatarLetter, planOf, subscriptionUrl, tierOf } from "./settings-rules";
import { meansNoUpdate, updateFailureText, upToDateText } from "./update-texts";

type MessageKind = "info" | "success" | "error";

const messageLooks: Record<MessageKind, { classes: string; Icon: LucideIcon }> = {
  success: { classes: "bg-green-50 text-green-800 dark:bg-green-900/20 dark:text-green-200", Icon: CircleCheckBig },
  error: { classes: "bg-red-50 text-red-800 dark:bg-red-900/20 dark:text-red-200", Icon: TriangleAlert },
  info: { classes: "bg-blue-50 text-blue-800 dark:bg-blue-900/20 dark:text-blue-200", Icon: Download },
};

const themeChoices: { value: ThemeChoice; label: string; Icon: LucideIcon }[] = [
  { value: "light", label: "Light", Icon: Sun },
  { value: "system", label: "System", Icon: Monitor },
  { value: "dark", label: "Dark", Icon: Moon },
];

// Taken as the page starts, before any frame exists. A frame of the page's
// origin could replace fetch, or plant getters on the page's prototypes for
// what the browser looks up while it reads a request's options and headers;
// options and headers without a prototype give it nothing to find the token by.
const request = window.fetch.bind(window);

async function fetchTier(): Promise<string | null> {
  const token = await getAccessToken();
  if (!token) return null;
  try {
    const headers = { __proto__: null, Authorization: `Bearer ${token}` } as unknown as HeadersInit;
    const response = await request(subscriptionUrl(await getApiBaseUrl()), { __proto__: null, headers } as RequestInit);
    return tierOf(await response.json());
  } catch {
    return null;
  }
}

function Section({ icon: Icon, title, description, children }: { icon: LucideIcon; title: string; description?: string; children: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Icon className="h-5 w-5" />
          {title}
        </CardTitle>
        {description && <CardDescription>{description}</CardDescription>}
      </CardHeader>
      <CardContent className="space-y-4">{children}</CardContent>
    </Card>
  );
}

const spinner = <LoaderCircle className="mr-2 h-4 w-4 animate-spin" />;

export function SettingsView({ email, onLogout }: { email: string; onLogout: () => Promise<void> }) {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const [debugLogs, setDebugLogs] = useState(false);
  const [loading, setLoading] = useState(true);
  const [tier, setTier] = useState("free");
  const [checking, setChecking] = useState(false);
  const [message, setMessage] = useState<{ kind: MessageKind; text: string } | null>(null);
  const [version, setVersion] = useState<string | null>(null);

  const refreshPlan = useCallback(() => {
    fetchTier()
      .then((next) => next !== null && setTier(next))
      .catch((failure) => console.error("Failed to fetch subscription:", failure));
  }, []);

  useEffect(() => {
    getShowDebugLogs()
      .then(setDebugLogs)
      .catch((failure) => console.error("Failed to fetch settings:", failure))
      .finally(() => setLoading(false));
    getAppVersion()
      .then(setVersion)
      .catch((failure) => console.error("Failed to read the application version:", failure));
    refreshPlan();
    window.addEventListener("focus", refreshPlan);
    return () => window.removeEventListener("focus", refreshPlan);
  }, [refreshPlan]);

  const plan = planOf(tier);

  const [openAccount, opening] = useAction(
    () => openInBrowser(`https://${SITE_DOMAIN}/account`),
    (failure) => console.error("Failed to open billing page:", failure),
  );

  const [signOut, signingOut] = useAction(onLogout, (failure) => console.error("Failed to logout:", failure));

  const changeDebugLogs = async (show: boolean) => {
    try {
      await setShowDebugLogs(show);
      setDebugLogs(show);
    } catch (failure) {
      console.error("Failed to save debug logs setting:", failure);
    }
  };

  const checkUpdates = async () => {
    setChecking(true);
    setMessage(null);
    try {
      const result = await checkForUpdate();
      if (result.available && result.version) {
        setMessage({ kind: "info", text: `Update available: version ${result.version}` });
        await result.download();
        setMessage({ kind: "success", text: "Update downloaded! The app will restart to complete installation." });
      } else {
        setMessage({ kind: "success", text: upToDateText });
      }
    } catch (failure) {
      const text = updateFailureText(failure);
      setMessage(meansNoUpdate(text) ? { kind: "success", text: upToDateText } : { kind: "error", text });
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="mx-auto max-w-2xl space-y-6 p-8">
      <div>
        <h1 className="font-display text-2xl font-medium">Settings</h1>
        <p className="text-sm text-text-muted">Manage your Tavio app preferences</p>
      </div>

      <Section icon={User} title="Account" description="Your account details and subscription">
        <div className="inset flex items-center gap-4 p-4">
          <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-accent to-accent-light text-lg font-semibold">
            {avatarLetter(email)}
          </div>
          <div className="min-w-0">
            <p className="truncate font-medium">{email}</p>
            <div className="flex items-center gap-2 text-xs">
              <span
                className={joinClassNames(
                  "rounded-full px-2 py-0.5 font-medium",
                  plan.badge === "Premium"
                    ? "bg-amber-100 text-amber-800 dark:bg-amber-900/30 dark:text-amber-200"
                    : "text-text-muted",
                )}
              >
                {plan.badge}
              </span>
              <span className="text-text-tertiary">{plan.line}</span>
            </div>
          </div>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <Button variant={plan.badge === "Premium" ? "secondary" : "default"} onClick={openAccount} disabled={opening}>
            {opening ? spinner : <ExternalLink className="mr-2 h-4 w-4" />}
            {plan.accountButton}
          </Button>
          <Button variant="destructive" onClick={signOut} disabled={signingOut}>
            {signingOut ? spinner : <LogOut className="mr-2 h-4 w-4" />}
            Sign Out
          </Button>
        </div>
      </Section>

      <Section icon={Palette} title="Appearance" description="Customize the look and feel">
        <Label>Theme</Label>
        <div className="grid grid-cols-3 gap-3">
          {themeChoices.map(({ value, label, Icon }) => (
            <button
              key={value}
              type="button"
              aria-pressed={theme === value}
              onClick={() => setTheme(value)}
              className={joinClassNames(
                "titlebar-no-drag flex flex-col items-center gap-2 p-3",
                theme === value ? "slab-sm bg-surface-panel text-accent" : "inset-sm bg-surface-sidebar text-text-muted hover:text-text-secondary",
              )}
            >
              <Icon className="h-5 w-5" />
              <span className="text-xs">{label}</span>
            </button>
          ))}
        </div>
        {theme === "system" && (
          <p className="text-xs text-text-muted">Currently using {resolvedTheme} mode based on your system preferences</p>
        )}
      </Section>

      <Section icon={Terminal} title="Developer Options" description="Advanced settings for debugging">
        {loading ? (
          <div className="flex justify-center">
            <LoaderCircle className="h-8 w-8 animate-spin text-text-muted" />
          </div>
        ) : (
          <div className="flex items-center justify-between">
            <div className="space-y-1">
              <Label>Show Debug Logs</Label>
              <p className="text-xs text-text-muted">Display debug logs panel on Dashboard</p>
            </div>
            <ToggleSwitch checked={debugLogs} onChange={changeDebugLogs} aria-label="Show Debug Logs" />
          </div>
        )}
      </Section>

      <Section icon={Info} title="About">
        <div className="space-y-1 text-sm text-text-muted">
          <p>
            <span className="font-bold text-text-primary">Tavio</span> - Desktop Application
          </p>
          <p>{version === null ? "Version" : `Version ${version}`}</p>
          <p>A native desktop application for syncing local folders to your Tavio-powered website.</p>
        </div>
        {message && <UpdateMessage kind={message.kind} text={message.text} />}
        <Button variant="outline" className="w-full" onClick={checkUpdates} disabled={checking}>
          {checking ? spinner : <Download className="mr-2 h-4 w-4" />}
          {checking ? "Checking..." : "Check for Updates"}
        </Button>
      </Section>
    </div>
  );
}

function UpdateMessage({ kind, text }: { kind: MessageKind; text: string }) {
  const { classes, Icon } = messageLooks[kind];
  return (
    <div role="status" className={joinClassNames("flex items-center gap-2 rounded-[10px] p-3 text-sm", classes)}>
      <Icon className="h-4 w-4 shrink-0" />
      <span>{text}</span>
    </div>
  );
}
