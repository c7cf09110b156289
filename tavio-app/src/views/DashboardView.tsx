import { useCallback, useEffect, useRef, useState } from "react";
import { Clock, ExternalLink, FolderOpen, FolderSearch, LoaderCircle, Pause, Play, Upload } from "lucide-react";
import {
  getCustomDomain,
  getShowDebugLogs,
  getSubdomain,
  getSyncStatus,
  pickFolder,
  publishSite,
  revealFolder,
  selectFolder,
  startWatch,
  stopWatch,
  type SyncStatus,
} from "../bridge/commands";
import { useReportFailure } from "../bridge/failure-report";
import { useAction } from "../bridge/use-action";
import { Button } from "../ui/Button";
import { Card, CardContent } from "../ui/Card";
import { joinClassNames } from "../ui/join-class-names";
import { DebugLogPanel } from "./DebugLogPanel";
import { HeldDeletions } from "./HeldDeletions";
import {
  appendLog,
  displayPath,
  heldDeletionsText,
  lastSyncText,
  siteAddress,
  statusLine,
  type LogEntry,
  type LogLevel,
  type SiteLink,
} from "./dashboard-format";

const REFRESH_MS = 2000;

interface DashboardViewProps {
  email: string;
  onNavigateToSubdomain: () => void;
}

const dotColours = { syncing: "bg-warning animate-pulse", watching: "bg-success", paused: "bg-text-muted" };

function Spinner() {
  return <LoaderCircle className="h-4 w-4 animate-spin" />;
}

export function DashboardView({ email, onNavigateToSubdomain }: DashboardViewProps) {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const [subdomain, setSubdomain] = useState<string | null>(null);
  const [customDomain, setCustomDomain] = useState<SiteLink | null>(null);
  const [showDebugLogs, setShowDebugLogs] = useState(false);
  const [logs, setLogs] = useState<LogEntry[]>([]);
  const reportFailure = useReportFailure();
  // Answers that arrive after the view was left change nothing.
  const shown = useRef(true);

  const addLog = useCallback((level: LogLevel, message: string) => {
    setLogs((entries) => appendLog(entries, { timestamp: new Date(), level, message }));
  }, []);

  const refresh = useCallback(async () => {
    try {
      const [nextStatus, nextSubdomain, nextCustom] = await Promise.all([getSyncStatus(), getSubdomain(), getCustomDomain()]);
      if (!shown.current) return;
      setStatus(nextStatus);
      setSubdomain(nextSubdomain);
      setCustomDomain(nextCustom && nextCustom.domain ? { domain: nextCustom.domain, url: nextCustom.url } : null);
    } catch (failure) {
      if (!shown.current) return;
      addLog("error", `Failed to fetch status: ${String(failure)}`);
      reportFailure(failure);
    }
  }, [addLog, reportFailure]);

  useEffect(() => {
    shown.current = true;
    void refresh();
    const timer = setInterval(() => void refresh(), REFRESH_MS);
    getShowDebugLogs()
      .then(setShowDebugLogs)
      .catch((failure) => console.error("Failed to fetch debug logs setting:", failure));
    return () => {
      shown.current = false;
      clearInterval(timer);
    };
  }, [refresh]);

  const [chooseFolder, selecting] = useAction(
    async () => {
      const path = await pickFolder();
      if (path) {
        await selectFolder(path);
        addLog("info", `Folder selected: ${path}`);
        await refresh();
      }
    },
    (failure) => addLog("error", `Failed to select folder: ${String(failure)}`),
  );

  const [toggle, toggling] = useAction(
    async (watching: boolean) => {
      if (watching) {
        await stopWatch();
        addLog("info", "Sync stopped");
      } else {
        await startWatch();
        addLog("info", "Sync started");
      }
      await refresh();
    },
    (failure) => addLog("error", `Failed to toggle watch: ${String(failure)}`),
  );
  const toggleWatch = async () => {
    if (status?.folder_path) await toggle(status.is_watching);
  };

  const openFolder = async () => {
    if (!status?.folder_path) return;
    try {
      await revealFolder(status.folder_path);
    } catch (failure) {
      addLog("error", `Failed to reveal folder: ${String(failure)}`);
    }
  };

  const [publishNow, publishing] = useAction(
    async () => {
      const result = await publishSite();
      addLog("info", `Publish completed: ${result.files_published} files (deleted ${result.files_deleted})`);
      await refresh();
    },
    (failure) => {
      addLog("error", `Failed to publish: ${String(failure)}`);
      reportFailure(failure);
    },
  );
  const publish = async () => {
    if (status?.folder_path) await publishNow();
  };

  const address = siteAddress(customDomain, subdomain);
  const folder = status?.folder_path;
  const held = status ? heldDeletionsText(status) : null;

  return (
    <div className="mx-auto max-w-2xl space-y-8 p-8">
      <div className="text-center">
        <h1 className="font-display text-3xl font-medium">Welcome back</h1>
        <p className="text-sm text-text-muted">{email}</p>
      </div>

      <div className="text-center">
        {address ? (
          <a
            href={address}
            target="_blank"
            rel="noopener noreferrer"
            className="titlebar-no-drag inline-flex items-center gap-2 font-mono text-accent hover:text-accent-light"
          >
            {address}
            <ExternalLink className="h-4 w-4" />
          </a>
        ) : (
          <button
            type="button"
            onClick={onNavigateToSubdomain}
            className="titlebar-no-drag text-sm text-text-muted hover:text-accent"
          >
            Claim your subdomain or connect a custom domain to publish your site
          </button>
        )}
      </div>

      <Card>
        <CardContent className="space-y-6 p-8">
          {status && folder ? (
            <>
              <div className="space-y-2">
                <p className="text-xs font-medium tracking-wider text-text-muted uppercase">Syncing Folder</p>
                <div className="flex items-center gap-2">
                  <div className="inset-sm min-w-0 flex-1 truncate px-3 py-2 font-mono text-sm" title={folder}>
                    {displayPath(folder)}
                  </div>
                  <Button variant="ghost" size="icon" title="Change Folder" onClick={chooseFolder} disabled={selecting}>
                    {selecting ? <Spinner /> : <FolderOpen className="h-4 w-4" />}
                  </Button>
                </div>
              </div>
              <StatusRow status={status} />
              {held && (
                <HeldDeletions
                  text={held}
                  keys={status.held_deletions}
                  onConfirmed={(deleted) => {
                    addLog("info", `Deleted ${deleted} held file${deleted === 1 ? "" : "s"}`);
                    void refresh();
                  }}
                  onFailed={(failure) => addLog("error", `Failed to delete held files: ${String(failure)}`)}
                />
              )}
              <div className="grid grid-cols-3 gap-3">
                <Button variant="raised" onClick={openFolder}>
                  <FolderSearch className="mr-2 h-4 w-4" />
                  Open Folder
                </Button>
                <Button variant={status.is_watching ? "destructive" : "raised"} onClick={toggleWatch} disabled={toggling}>
                  <span className="mr-2">
                    {toggling ? <Spinner /> : status.is_watching ? <Pause className="h-4 w-4" /> : <Play className="h-4 w-4" />}
                  </span>
                  {status.is_watching ? "Stop Sync" : "Start Sync"}
                </Button>
                <Button onClick={publish} disabled={publishing || status.is_syncing}>
                  <span className="mr-2">{publishing || status.is_syncing ? <Spinner /> : <Upload className="h-4 w-4" />}</span>
                  {publishing ? "Publishing..." : "Publish"}
                </Button>
              </div>
            </>
          ) : (
            <div className="flex flex-col items-center space-y-4 py-4 text-center">
              <div className="slab-sm flex h-14 w-14 items-center justify-center">
                <FolderOpen className="h-6 w-6 text-accent" />
              </div>
              <h2 className="font-display text-xl">Select your site folder</h2>
              <p className="max-w-sm text-sm text-text-tertiary">
                Choose a folder to sync with your Tavio site. Any changes you make will automatically appear online.
              </p>
              <Button onClick={chooseFolder} disabled={selecting}>
                <span className="mr-2">{selecting ? <Spinner /> : <FolderOpen className="h-4 w-4" />}</span>
                Choose Folder
              </Button>
            </div>
          )}
        </CardContent>
      </Card>

      {showDebugLogs && <DebugLogPanel logs={logs} onClear={() => setLogs([])} />}
    </div>
  );
}

function StatusRow({ status }: { status: SyncStatus }) {
  const { tone, text } = statusLine(status);
  return (
    <div className="flex items-center justify-between border-y border-border py-4 text-sm">
      <div className="flex items-center gap-3">
        <span className={joinClassNames("h-3 w-3 rounded-full", dotColours[tone])} />
        <span className="text-text-secondary">{text}</span>
      </div>
      <div className="flex items-center gap-2 text-text-tertiary">
        <Clock className="h-4 w-4" />
        <span>{lastSyncText(status.last_sync, Date.now(), (date) => date.toLocaleDateString())}</span>
      </div>
    </div>
  );
}
