import { describe, expect, test } from "vitest";
import { appendLog, displayPath, heldDeletionsText, lastSyncText, siteAddress, statusLine, type LogEntry } from "./dashboard-format";
import type { SyncStatus } from "../bridge/commands";

describe("last sync", () => {
  const now = Date.UTC(2026, 0, 20, 12, 0, 0);
  const minutesAgo = (m: number) => Math.floor((now - m * 60_000) / 1000);
  const date = (d: Date) => `date:${d.toISOString()}`;

  test.each<[string, number | null, string]>([
    ["none", null, "Never synced"],
    ["zero", 0, "Never synced"],
    ["this very second", minutesAgo(0), "Just now"],
    ["59 seconds ago", Math.floor((now - 59_000) / 1000), "Just now"],
    ["in the future", minutesAgo(-30), "Just now"],
    ["1 minute", minutesAgo(1), "1m ago"],
    ["59 minutes", minutesAgo(59), "59m ago"],
    ["60 minutes", minutesAgo(60), "1h ago"],
    ["119 minutes", minutesAgo(119), "1h ago"],
    ["1,439 minutes", minutesAgo(1439), "23h ago"],
    ["1,440 minutes", minutesAgo(1440), `date:${new Date(minutesAgo(1440) * 1000).toISOString()}`],
  ])("%s", (_, lastSync, text) => {
    expect(lastSyncText(lastSync, now, date)).toBe(text);
  });
});

describe("folder path", () => {
  test.each([
    ["/Users/ann/site", "~/site"],
    ["/Users/ann", "~"],
    ["/Users/ann/my sites/blog", "~/my sites/blog"],
    ["/home/ann/site", "/home/ann/site"],
    ["C:\\Users\\ann\\site", "C:\\Users\\ann\\site"],
    ["/Users", "/Users"],
    ["/Users/", "/Users/"],
    ["/data/Users/ann/site", "/data/Users/ann/site"],
  ])("%s shows as %s", (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });
});

describe("site address", () => {
  test.each<[string, { domain: string; url: string | null } | null, string | null, string | null]>([
    ["custom url first", { domain: "example.com", url: "https://www.example.com/" }, "mine", "https://www.example.com/"],
    ["custom domain without url", { domain: "example.com", url: null }, "mine", "https://example.com"],
    ["custom domain with empty url", { domain: "example.com", url: "" }, null, "https://example.com"],
    ["subdomain only", null, "mine", "https://mine.tavio.app"],
    ["nothing", null, null, null],
    ["empty subdomain", null, "", null],
  ])("%s", (_, custom, subdomain, address) => {
    expect(siteAddress(custom, subdomain)).toBe(address);
  });
});

describe("status line", () => {
  const status = (over: Partial<SyncStatus>): SyncStatus => ({
    is_syncing: false,
    is_watching: false,
    pending_files: 0,
    synced_files: 0,
    last_sync: null,
    folder_path: "/f",
    deletion_held: null,
    held_deletions: [],
    ...over,
  });
  test.each<[Partial<SyncStatus>, string, string]>([
    [{ is_syncing: true, pending_files: 1 }, "syncing", "Syncing 1 file..."],
    [{ is_syncing: true, pending_files: 0 }, "syncing", "Syncing 0 files..."],
    [{ is_syncing: true, pending_files: 2, is_watching: true }, "syncing", "Syncing 2 files..."],
    [{ is_watching: true }, "watching", "Watching for changes"],
    [{}, "paused", "Sync paused"],
  ])("%j", (over, tone, text) => {
    expect(statusLine(status(over))).toEqual({ tone, text });
  });
  test.each<[Partial<SyncStatus>, string | null]>([
    [{}, null],
    [{ deletion_held: "stale", held_deletions: [] }, null],
    [{ deletion_held: "the bound folder is empty", held_deletions: ["a.md"] }, "Not deleting 1 remote file: the bound folder is empty"],
    [{ deletion_held: "why", held_deletions: ["a.md", "b.md"] }, "Not deleting 2 remote files: why"],
  ])("held %j", (over, text) => {
    expect(heldDeletionsText(status(over))).toBe(text);
  });
});

test("the 101st log entry pushes the oldest out", () => {
  let entries: LogEntry[] = [];
  for (let i = 1; i <= 101; i++) entries = appendLog(entries, { timestamp: new Date(0), level: "info", message: `m${i}` });
  expect(entries).toHaveLength(100);
  expect(entries[0].message).toBe("m2");
  expect(entries[99].message).toBe("m101");
});
