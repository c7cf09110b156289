import { mkdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { screenshot } from "./support/page";
import type { SiteService } from "./support/service";
import { signedInSite } from "./support/site-fixture";
import { appSuite } from "./support/suite";

const app = appSuite();
let host: NativeHost;
let service: SiteService;
let site: string;

// The test host serves the page and its bridge; the views reach the real native
// half, which talks to the fake service.
beforeAll(async () => {
  host = await startNativeHost("test-host");
  ({ site, service } = await signedInSite(host, "views@example.com"));
});
afterAll(async () => {
  await host?.close();
});

async function openView(rail: string, colorScheme?: "light" | "dark"): Promise<Page> {
  const page = await (await app.newContext(colorScheme)).newPage();
  // A loaded machine can take long to start the page.
  await page.goto(host.pageUrl, { timeout: 120_000 });
  await page.locator(`nav button[title="${rail}"]`).click();
  return page;
}

const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const banners = (page: Page) => page.locator("[role=alert], [role=status]").allTextContents();
const domainRequests = () => service.requestCount("GET", "/api/sync/custom-domain");

// Each test drives the whole native half; a loaded machine needs minutes for one.
test("the interface's faces come from the host itself, as fonts", { timeout: 180_000 }, async () => {
  const page = await (await app.newContext()).newPage();
  const fonts: { url: string; type?: string }[] = [];
  page.on("response", (response) => {
    if (response.request().resourceType() === "font") fonts.push({ url: response.url(), type: response.headers()["content-type"] });
  });
  await page.goto(host.pageUrl, { timeout: 120_000 });
  await page.getByRole("heading", { name: "Welcome back" }).waitFor();
  const loaded = () =>
    page.evaluate(() => [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family.replace(/"/g, "")));
  await expect.poll(loaded).toEqual(expect.arrayContaining(["DM Sans", "Cormorant Garamond"]));
  const origin = new URL(host.pageUrl).origin;
  expect(fonts.length).toBeGreaterThan(0);
  for (const font of fonts) expect(font).toEqual({ url: expect.stringMatching(`^${origin}/assets/.*\\.woff2$`), type: "font/woff2" });
});

describe("dashboard", { timeout: 180_000 }, () => {
  test("shows the bound folder, starts and stops the watch, and publishes", async () => {
    const page = await openView("Dashboard");
    await page.locator(`[title="${site}"]`).waitFor();
    await page.getByText("Sync paused", { exact: true }).waitFor();
    await button(page, "Start Sync").click();
    await page.getByText("Watching for changes", { exact: true }).waitFor({ timeout: 30_000 });
    expect(await host.call("get_sync_status")).toMatchObject({ is_watching: true, folder_path: site, synced_files: 3 });
    await button(page, "Stop Sync").click();
    await page.getByText("Sync paused", { exact: true }).waitFor();

    await button(page, "Publish").click();
    await expect.poll(() => service.requestCount("POST", "/api/sync/publish")).toBe(1);
    await button(page, "Publish").waitFor();
    expect(await host.call("get_sync_status")).toMatchObject({ is_watching: false });
  });

  test("the folder picker binds the chosen folder; a cancelled picker changes nothing", async () => {
    const other = join(host.sandbox, "other-site");
    await mkdir(other, { recursive: true });
    const page = await openView("Dashboard");
    await page.locator(`[title="${site}"]`).waitFor();
    host.answerFolderPicker(null);
    await button(page, "Change Folder").click();
    await expect.poll(() => button(page, "Change Folder").isEnabled()).toBe(true);
    expect(await host.call("get_sync_status")).toMatchObject({ folder_path: site });

    host.answerFolderPicker(other);
    await button(page, "Change Folder").click();
    await page.locator(`[title="${other}"]`).waitFor();
    expect(await host.call("get_sync_status")).toMatchObject({ folder_path: other });
    await host.call("select_folder", { path: site });
  });

  test("polls the service while shown and stops once the view is left", async () => {
    const page = await openView("Dashboard");
    const before = await domainRequests();
    await expect.poll(() => domainRequests(), { timeout: 15_000 }).toBeGreaterThanOrEqual(before + 2);
    await page.locator('nav button[title="Settings"]').click();
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    // A poll already on its way may still arrive; after that the count stays flat.
    await page.waitForTimeout(1_000);
    const left = await domainRequests();
    await page.waitForTimeout(5_000);
    expect(await domainRequests()).toBe(left);
  });
});

describe("domains", { timeout: 180_000 }, () => {
  test("a claimed subdomain and a connected domain are held by the service, with the CNAME hint", async () => {
    const page = await openView("Domains");
    await page.fill("#subdomain", "views-site");
    await button(page, "Claim").click();
    await expect.poll(() => banners(page)).toContain("Successfully claimed views-site.tavio.app");
    expect(await host.call("get_subdomain")).toBe("views-site");

    await page.fill("#custom-domain", "www.example.com");
    await button(page, "Connect").click();
    await expect.poll(() => banners(page)).toContain("Successfully connected www.example.com");
    await expect.poll(() => page.locator("main").textContent()).toContain("CNAME to cname.tavio.app");
    expect(await host.call("get_custom_domain")).toMatchObject({ domain: "www.example.com" });
    await screenshot(page, "domains-native");
  });
});

describe("settings", { timeout: 180_000 }, () => {
  test("shows the account with the plan the service answers, saves the debug setting in config.json and signs out", async () => {
    await service.setSubscriptionTier("premium");
    const page = await openView("Settings");
    await page.getByText("views@example.com", { exact: true }).waitFor();
    // The page asks the configured service itself, with the bearer token the native half holds.
    await page.getByText("Premium", { exact: true }).waitFor();
    await page.getByText("Unlimited builds & storage", { exact: true }).waitFor();
    await button(page, "Manage").waitFor();
    // The About card asks the native half for the configured version.
    await page.getByText("Version 0.1.7", { exact: true }).waitFor();
    const toggle = page.getByRole("switch", { name: "Show Debug Logs" });
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("false");
    await toggle.click();
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");
    expect(JSON.parse(await readFile(host.configFile, "utf8"))).toMatchObject({ show_debug_logs: true });

    await page.reload();
    await page.locator('nav button[title="Settings"]').click();
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe("true");
    await page.locator('nav button[title="Dashboard"]').click();
    await button(page, "Clear logs").waitFor();
    await host.call("set_show_debug_logs", { show: false });

    await page.locator('nav button[title="Settings"]').click();
    await button(page, "Sign Out").click();
    await page.locator("#email").waitFor();
    expect(await host.call("check_auth")).toBeNull();
    await host.call("login", { email: "views@example.com", password: "long enough 1" });
  });
});
