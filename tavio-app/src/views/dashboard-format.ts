import { SITE_DOMAIN } from "../settings";
import type { SyncStatus } from "../bridge/commands";

export function lastSyncText(lastSync: number | null, nowMs: number, formatDate: (date: Date) => string): string {
  if (!lastSync) return "Never synced";
  const minutes = Math.floor((nowMs - lastSync * 1000) / 60_000);
  if (minutes < 1) return "Just now";
  if (minutes < 60) return `${minutes}m ago`;
  if (minutes < 1440) return `${Math.floor(minutes / 60)}h ago`;
  return formatDate(new Date(lastSync * 1000));
}

export function displayPath(path: string): string {
  const home = /^\/Users\/[^/]+/.exec(path);
  return home ? "~" + path.slice(home[0].length) : path;
}

export interface SiteLink {
  domain: string;
  url: string | null;
}

export function siteAddress(customDomain: SiteLink | null, subdomain: string | null): string | null {
  if (customDomain?.url) return customDomain.url;
  if (customDomain?.domain) return `https://${customDomain.domain}`;
  if (subdomain) return `https://${subdomain}.${SITE_DOMAIN}`;
  return null;
}

export type StatusTone = "syncing" | "watching" | "paused";

export function statusLine(status: SyncStatus): { tone: StatusTone; text: string } {
  if (status.is_syncing) {
    const count = status.pending_files;
    return { tone: "syncing", text: `Syncing ${count} file${count === 1 ? "" : "s"}...` };
  }
  if (status.is_watching) return { tone: "watching", text: "Watching for changes" };
  return { tone: "paused", text: "Sync paused" };
}

// The hold beside the status line: how many files, and why.
export function heldDeletionsText(status: SyncStatus): string | null {
  const count = status.held_deletions.length;
  if (count === 0) return null;
  const files = `${count} remote file${count === 1 ? "" : "s"}`;
  return status.deletion_held ? `Not deleting ${files}: ${status.deletion_held}` : `Not deleting ${files}`;
}

export type LogLevel = "info" | "warn" | "error" | "debug";

export interface LogEntry {
  timestamp: Date;
  level: LogLevel;
  message: string;
}

export const MAX_LOG_ENTRIES = 100;

// Keeps the last 99 entries and appends the new one.
export function appendLog(entries: LogEntry[], entry: LogEntry): LogEntry[] {
  return [...entries.slice(-(MAX_LOG_ENTRIES - 1)), entry];
}
