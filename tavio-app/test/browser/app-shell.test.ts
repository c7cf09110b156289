import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fail, ok, signedInReplies, signedOutReplies } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

const heading = (page: Page, name: string) => page.getByRole("heading", { name, exact: true });
const railButton = (page: Page, title: string) => page.locator(`nav button[title="${title}"]`);
const viewHeadings = (page: Page) => page.locator("main h1").allTextContents();

async function signIn(page: Page) {
  await page.fill("#email", "ann@example.com");
  await page.fill("#password", "correct horse");
  await page.getByRole("button", { name: "Sign In" }).click();
}

describe("start", () => {
  test("a signed-in record shows the dashboard even with an empty address", async () => {
    const { page } = await app.open({ ...signedInReplies, check_auth: ok({ email: "", user_id: null }) });
    await heading(page, "Welcome back").waitFor();
    expect(await page.locator("#email").count()).toBe(0);
    expect(await railButton(page, "Dashboard").getAttribute("aria-current")).toBe("page");
  });

  test("registers the four tray listeners", async () => {
    const { page, shell } = await app.open(signedOutReplies);
    await expect.poll(async () => (await shell.listenedEvents()).sort()).toEqual([
      "tray-check-update",
      "tray-open-settings",
      "tray-reveal-folder",
      "tray-sync-now",
    ]);
    const listen = await shell.calls("plugin:event|listen");
    expect(listen.map((call) => call.args.target)).toEqual(Array(4).fill({ kind: "Any" }));
    await page.locator("#email").waitFor();
  });
});

// The page's own scripts that have been fetched so far, by address.
const loadedScripts = (page: Page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .map((entry) => entry.name)
      .filter((name) => name.startsWith(location.origin) && name.endsWith(".js")),
  );

describe("start-up", () => {
  test("the sign-in view runs only the page's main script; the editor's code comes when the editor opens", async () => {
    const { page } = await app.open({ ...signedOutReplies, login: ok({ email: "ann@example.com", user_id: "u-1" }) });
    await page.locator("#email").waitFor();
    const main = await page.locator("script[type=module]").evaluate((script) => (script as HTMLScriptElement).src);
    expect(await loadedScripts(page)).toEqual([main]);
    await signIn(page);
    await heading(page, "Welcome back").waitFor();
    expect(await loadedScripts(page)).toEqual([main]);
    await railButton(page, "Visual Editor").click();
    await expect.poll(async () => (await loadedScripts(page)).filter((name) => name !== main)).toHaveLength(1);
  });
});

describe("navigation", () => {
  test.each([
    ["Domains", "Domains"],
    ["Settings", "Settings"],
    ["Dashboard", "Welcome back"],
  ])("the rail button %s shows exactly that view", async (title, shown) => {
    const { page } = await app.open(signedInReplies);
    await heading(page, "Welcome back").waitFor();
    await railButton(page, title).click();
    await heading(page, shown).waitFor();
    expect(await viewHeadings(page)).toEqual([shown]);
    expect(await page.locator("nav button[aria-current=page]").getAttribute("title")).toBe(title);
  });

  test("the rail button Visual Editor shows the editor and no other view", async () => {
    const { page } = await app.open(signedInReplies);
    await heading(page, "Welcome back").waitFor();
    await railButton(page, "Visual Editor").click();
    await page.getByTestId("visual-editor").waitFor();
    expect(await viewHeadings(page)).toEqual([]);
    expect(await page.locator("nav button[aria-current=page]").getAttribute("title")).toBe("Visual Editor");
  });

  test("the logo button leads home, and the editor fills the height without the top padding", async () => {
    const { page } = await app.open(signedInReplies);
    await railButton(page, "Visual Editor").click();
    await page.getByTestId("visual-editor").waitFor();
    const editorTop = await page.locator("main").evaluate((main) => getComputedStyle(main).paddingTop);
    await page.locator('nav button[title="Home"]').click();
    await heading(page, "Welcome back").waitFor();
    const dashboardTop = await page.locator("main").evaluate((main) => getComputedStyle(main).paddingTop);
    expect([editorTop, dashboardTop]).toEqual(["0px", "48px"]);
  });

  test("leaving the dashboard stops its polling", async () => {
    const { page, shell } = await app.open(signedInReplies);
    await expect.poll(() => shell.count("get_sync_status"), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
    await railButton(page, "Settings").click();
    await heading(page, "Settings").waitFor();
    const settled = await shell.count("get_sync_status");
    await page.waitForTimeout(4500);
    expect(await shell.count("get_sync_status")).toBe(settled);
  });
});

describe("sign-out", () => {
  test("from Settings: sends logout, shows the sign-in view, and signing in again shows the dashboard", async () => {
    const { page, shell } = await app.open({ ...signedInReplies, login: ok({ email: "ann@example.com", user_id: "u-1" }) });
    await railButton(page, "Settings").click();
    await page.getByRole("button", { name: "Sign Out" }).click();
    await page.locator("#email").waitFor();
    expect(await shell.count("logout")).toBe(1);
    await signIn(page);
    await heading(page, "Welcome back").waitFor();
    expect(await railButton(page, "Dashboard").getAttribute("aria-current")).toBe("page");
  });

  test("ends signed out even when logout fails", async () => {
    const { page, console } = await app.open({ ...signedInReplies, logout: fail("Internal error: read-only file system") });
    await railButton(page, "Settings").click();
    await page.getByRole("button", { name: "Sign Out" }).click();
    await page.locator("#email").waitFor();
    expect(console).toContain("Logout failed: Internal error: read-only file system");
  });

  test.each([
    ["Not authenticated", true],
    ["Server error: Request failed: 401 Unauthorized - {}", true],
    ["Server error: Invalid refresh token", true],
    ["Internal error: Failed to open index: report-2401.md", false],
    ["Network error: connection refused", false],
  ])("a view's failure %j forces a sign-out: %s", async (failure, signsOut) => {
    const { page, shell, console } = await app.open({ ...signedInReplies, get_sync_status: fail(failure) });
    await expect.poll(() => shell.count("get_sync_status")).toBeGreaterThanOrEqual(1);
    if (signsOut) {
      await page.locator("#email").waitFor();
      expect(await shell.count("logout")).toBeGreaterThanOrEqual(1);
      expect(console).toContain(`Auth error detected, forcing re-login: ${failure}`);
    } else {
      await expect.poll(() => shell.count("get_sync_status"), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
      expect(await page.locator("#email").count()).toBe(0);
      expect(await shell.count("logout")).toBe(0);
    }
  });
});

describe("tray events", () => {
  test("Sync Now sends trigger_sync; its failure is only logged", async () => {
    const { page, shell, console } = await app.open({ ...signedOutReplies, trigger_sync: fail("Not authenticated") });
    await page.locator("#email").waitFor();
    await expect.poll(() => shell.listenedEvents()).toContain("tray-sync-now");
    await shell.emit("tray-sync-now");
    await expect.poll(() => console).toContain("Sync from tray failed: Not authenticated");
    expect(console).toContain("Sync requested from tray");
    expect(await shell.count("logout")).toBe(0);
    expect(await page.locator("#email").count()).toBe(1);
  });

  test.each<[string | null, number]>([
    ["/Users/ann/sites/blog", 1],
    [null, 0],
    ["", 0],
  ])("Reveal Folder with the bound folder %j reveals it %i times", async (folder, reveals) => {
    const status = { ...(signedInReplies.get_sync_status.value as object), folder_path: folder };
    const { page, shell } = await app.open({ ...signedOutReplies, get_sync_status: ok(status) });
    await page.locator("#email").waitFor();
    await expect.poll(() => shell.listenedEvents()).toContain("tray-reveal-folder");
    await shell.emit("tray-reveal-folder");
    await expect.poll(() => shell.count("get_sync_status")).toBe(1);
    if (reveals === 0) await page.waitForTimeout(300);
    await expect.poll(async () => (await shell.calls("reveal_folder")).map((c) => c.args)).toEqual(
      Array(reveals).fill({ path: folder }),
    );
  });

  test("Settings while signed out keeps the sign-in view, and Settings is shown after signing in", async () => {
    const { page, shell } = await app.open({ ...signedOutReplies, login: ok({ email: "ann@example.com", user_id: "u-1" }) });
    await page.locator("#email").waitFor();
    await expect.poll(() => shell.listenedEvents()).toContain("tray-open-settings");
    await shell.emit("tray-open-settings");
    await page.waitForTimeout(200);
    expect(await page.locator("#email").count()).toBe(1);
    await signIn(page);
    await heading(page, "Settings").waitFor();
  });

  test("Check for Updates raises the banner when an update is found", async () => {
    const { page, shell } = await app.open(signedInReplies);
    await heading(page, "Welcome back").waitFor();
    await shell.reply("plugin:updater|check", ok({ rid: 7, version: "0.2.0", body: "Faster sync" }));
    await shell.emit("tray-check-update");
    await page.getByText("Update available — version 0.2.0").waitFor();
  });
});

test.each(["light", "dark"] as const)("screenshot of the main layout, %s", async (theme) => {
  const status = { ...(signedInReplies.get_sync_status.value as object), last_sync: Math.floor(Date.now() / 1000) - 300 };
  const { page } = await app.open(
    { ...signedInReplies, get_sync_status: ok(status), "plugin:updater|check": ok({ rid: 1, version: "0.2.0", body: "Faster uploads and a new editor." }) },
    { storedTheme: theme, colorScheme: theme },
  );
  await page.getByText("Watching for changes").waitFor();
  await page.getByText("Update available — version 0.2.0").waitFor();
  await screenshot(page, `main-${theme}`);
});
