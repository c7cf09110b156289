import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fail, ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

const baseStatus = signedInReplies.get_sync_status.value as Record<string, unknown>;
const withStatus = (over: Record<string, unknown>, more: Record<string, Reply> = {}) => ({
  ...signedInReplies,
  get_sync_status: ok({ ...baseStatus, ...over }),
  ...more,
});
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const logLines = (page: Page) => page.locator(".font-mono.text-xs > div.whitespace-pre-wrap").allTextContents();

describe("status", () => {
  test.each([
    [{ is_syncing: true, pending_files: 1 }, "Syncing 1 file..."],
    [{ is_syncing: true, pending_files: 3 }, "Syncing 3 files..."],
    [{ is_watching: true }, "Watching for changes"],
    [{ is_watching: false }, "Sync paused"],
  ])("%j shows %j", async (over, text) => {
    const { page } = await app.open(withStatus(over));
    await page.getByText(text, { exact: true }).waitFor();
  });

  test("Publish is disabled and spinning while the folder syncs", async () => {
    const { page } = await app.open(withStatus({ is_syncing: true, pending_files: 2 }));
    await page.getByText("Syncing 2 files...").waitFor();
    expect(await button(page, "Publish").isDisabled()).toBe(true);
    expect(await button(page, "Publish").locator(".animate-spin").count()).toBe(1);
  });

  test.each<[string, Reply, Reply, string | null]>([
    ["a custom url", ok({ domain: "example.com", url: "https://www.example.com/", status: "active", cname_target: "x" }), ok("ann"), "https://www.example.com/"],
    ["a custom domain without url", ok({ domain: "example.com", url: null, status: null, cname_target: "x" }), ok("ann"), "https://example.com"],
    ["an empty custom domain with a url", ok({ domain: "", url: "https://ignored.example/", status: null, cname_target: "x" }), ok("ann"), "https://ann.tavio.app"],
    ["nothing claimed", ok(null), ok(null), null],
  ])("site address with %s", async (_, custom, subdomain, address) => {
    const { page } = await app.open({ ...signedInReplies, get_custom_domain: custom, get_subdomain: subdomain });
    await page.getByText("Watching for changes").waitFor();
    if (address) {
      const link = page.locator(`a[href="${address}"]`);
      expect(await link.getAttribute("target")).toBe("_blank");
      expect(await link.getAttribute("rel")).toBe("noopener noreferrer");
    } else {
      await button(page, "Claim your subdomain or connect a custom domain to publish your site").click();
      await page.getByRole("heading", { name: "Domains" }).waitFor();
    }
  });

  test("without a folder it invites to choose one", async () => {
    const { page } = await app.open(withStatus({ folder_path: null }));
    await page.getByRole("heading", { name: "Select your site folder" }).waitFor();
    expect(await button(page, "Choose Folder").isEnabled()).toBe(true);
  });
});

describe("actions", () => {
  test("a cancelled folder picker sends nothing more", async () => {
    const { page, shell } = await app.open(withStatus({ folder_path: null }, { "plugin:dialog|open": ok(null) }));
    await button(page, "Choose Folder").click();
    await expect.poll(() => shell.count("plugin:dialog|open")).toBe(1);
    expect((await shell.calls("plugin:dialog|open"))[0].args).toEqual({
      options: { directory: true, multiple: false, title: "Select your site folder" },
    });
    await page.waitForTimeout(300);
    expect(await shell.count("select_folder")).toBe(0);
  });

  test("a chosen folder is selected and logged", async () => {
    const { page, shell } = await app.open(
      withStatus({}, { "plugin:dialog|open": ok("/srv/site"), select_folder: ok(null), get_show_debug_logs: ok(true) }),
    );
    await page.locator('button[title="Change Folder"]').click();
    await expect.poll(() => shell.calls("select_folder")).toEqual([{ cmd: "select_folder", args: { path: "/srv/site" } }]);
    await expect.poll(() => logLines(page)).toEqual([expect.stringContaining("[INFO] Folder selected: /srv/site")]);
  });

  test.each<[string, Record<string, unknown>, string, string, string]>([
    ["stops a running watch", { is_watching: true }, "Stop Sync", "stop_watch", "Sync stopped"],
    ["starts a stopped watch", { is_watching: false }, "Start Sync", "start_watch", "Sync started"],
  ])("the sync button %s", async (_, over, label, command, logged) => {
    const { page, shell } = await app.open(withStatus(over, { [command]: ok(null), get_show_debug_logs: ok(true) }));
    await button(page, label).click();
    await expect.poll(() => shell.count(command)).toBe(1);
    await expect.poll(() => logLines(page)).toEqual([expect.stringContaining(`[INFO] ${logged}`)]);
  });

  test("Open Folder reveals the bound folder", async () => {
    const { page, shell } = await app.open(signedInReplies);
    await button(page, "Open Folder").click();
    await expect.poll(() => shell.calls("reveal_folder")).toEqual([
      { cmd: "reveal_folder", args: { path: "/Users/ann/sites/blog" } },
    ]);
  });

  test("publishing logs its counts; a failed publish logs and reports the failure", async () => {
    const { page, shell } = await app.open(
      withStatus({}, { publish_site: ok({ files_published: 4, files_deleted: 1 }), get_show_debug_logs: ok(true) }),
    );
    await button(page, "Publish").click();
    await expect.poll(() => logLines(page)).toEqual([expect.stringContaining("[INFO] Publish completed: 4 files (deleted 1)")]);
    await shell.reply("publish_site", fail("Server error: Request failed: 500 - nope"));
    await button(page, "Publish").click();
    await expect.poll(() => logLines(page)).toHaveLength(2);
    expect((await logLines(page))[1]).toContain("[ERROR] Failed to publish: Server error: Request failed: 500 - nope");
    expect(await page.getByRole("heading", { name: "Welcome back" }).count()).toBe(1);
  });

  test("the 101st log entry drops the oldest", async () => {
    const { page, shell } = await app.open(
      withStatus({}, { get_show_debug_logs: ok(true), "plugin:dialog|open": ok("/srv/site"), select_folder: ok(null) }),
      { pausedClock: true },
    );
    await page.locator('button[title="Change Folder"]').click();
    await expect.poll(() => logLines(page)).toHaveLength(1);
    await shell.reply("get_custom_domain", fail("Server error: down"));
    // A hundred refreshes fire at once; their failures arrive as the bridge answers.
    await page.clock.runFor(100 * 2000);
    await expect.poll(() => shell.count("get_custom_domain")).toBeGreaterThanOrEqual(101);
    await expect.poll(async () => (await logLines(page)).filter((line) => line.includes("[ERROR]")).length).toBe(100);
    const lines = await logLines(page);
    expect(lines).toHaveLength(100);
    expect(lines.every((line) => line.includes("[ERROR] Failed to fetch status: Server error: down"))).toBe(true);
  }, 120_000); // a hundred renders of the log take long on a busy machine

  test("a failed refresh keeps the last status on screen", async () => {
    const { page, shell } = await app.open(withStatus({ is_watching: true }), { pausedClock: true });
    await page.getByText("Watching for changes").waitFor();
    await shell.reply("get_sync_status", fail("Network error: refused"));
    await page.clock.fastForward(2000);
    await expect.poll(() => shell.count("get_sync_status")).toBe(2);
    expect(await page.getByText("Watching for changes").count()).toBe(1);
  });
});

describe("held deletions", () => {
  const reason = "30 of the 40 synced files are gone from the bound folder \"/Users/ann/sites/blog\"";
  const holding = { deletion_held: reason, held_deletions: ["posts/a.md", "posts/b.md"] };

  test("the status line shows nothing held by default", async () => {
    const { page } = await app.open(signedInReplies);
    await page.getByText("Watching for changes").waitFor();
    expect(await page.getByText(/Not deleting/).count()).toBe(0);
    expect(await button(page, "Review Deletions").count()).toBe(0);
  });

  test("shows how many and why, lists them, and confirms only what it listed", async () => {
    const { page, shell } = await app.open(
      withStatus(holding, { confirm_held_deletions: ok(2), get_show_debug_logs: ok(true) }),
    );
    await page.getByText(`Not deleting 2 remote files: ${reason}`, { exact: true }).waitFor();
    await button(page, "Review Deletions").click();
    const list = page.getByRole("list", { name: "Held deletions" });
    expect(await list.getByRole("listitem").allTextContents()).toEqual(["/posts/a.md", "/posts/b.md"]);
    // A file held meanwhile is not among the ones confirmed.
    await shell.reply("get_sync_status", ok({ ...baseStatus, ...holding, held_deletions: ["posts/a.md", "posts/b.md", "posts/c.md"] }));
    await page.getByText(/^Not deleting 3 remote files/).waitFor();
    await button(page, "Delete 2 files from the service").click();
    await expect.poll(() => shell.calls("confirm_held_deletions")).toEqual([
      { cmd: "confirm_held_deletions", args: { keys: ["posts/a.md", "posts/b.md"] } },
    ]);
    await expect.poll(() => logLines(page)).toEqual([expect.stringContaining("[INFO] Deleted 2 held files")]);
    expect(await list.count()).toBe(0);
  });

  test("Start Sync, Stop Sync and the tray's Sync Now never confirm", async () => {
    const { page, shell } = await app.open(
      withStatus({ ...holding, is_watching: false }, { start_watch: ok(null), stop_watch: ok(null) }),
    );
    await page.getByText(/^Not deleting 2 remote files/).waitFor();
    await button(page, "Start Sync").click();
    await expect.poll(() => shell.count("start_watch")).toBe(1);
    await shell.reply("get_sync_status", ok({ ...baseStatus, ...holding, is_watching: true }));
    await button(page, "Stop Sync").click();
    await expect.poll(() => shell.count("stop_watch")).toBe(1);
    await expect.poll(() => shell.listenedEvents()).toContain("tray-sync-now");
    await shell.emit("tray-sync-now");
    await expect.poll(() => shell.count("trigger_sync")).toBe(1);
    await page.waitForTimeout(300);
    expect(await shell.count("confirm_held_deletions")).toBe(0);
  });
});

test.each(["light", "dark"] as const)("screenshots of the dashboard, %s", async (theme) => {
  const lastSync = Math.floor(Date.now() / 1000) - 2 * 3600;
  const { page } = await app.open(
    withStatus({ is_syncing: true, pending_files: 3, last_sync: lastSync }, { get_show_debug_logs: ok(true), "plugin:dialog|open": ok("/Users/ann/sites/blog") , select_folder: ok(null) }),
    { storedTheme: theme, colorScheme: theme },
  );
  await page.locator('button[title="Change Folder"]').click();
  await expect.poll(() => logLines(page)).toHaveLength(1);
  await screenshot(page, `dashboard-${theme}`);
  await page.close();
  const empty = await app.open(withStatus({ folder_path: null }), { storedTheme: theme, colorScheme: theme });
  await empty.page.getByRole("heading", { name: "Select your site folder" }).waitFor();
  await screenshot(empty.page, `dashboard-no-folder-${theme}`);
  await empty.page.close();
  const held = await app.open(
    withStatus({
      deletion_held: "30 of the 40 synced files are gone from the bound folder \"/Users/ann/sites/blog\"",
      held_deletions: ["posts/a.md", "posts/b.md"],
    }),
    { storedTheme: theme, colorScheme: theme },
  );
  await button(held.page, "Review Deletions").click();
  await held.page.getByRole("list", { name: "Held deletions" }).waitFor();
  await screenshot(held.page, `dashboard-held-deletions-${theme}`);
});
