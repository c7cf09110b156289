import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import type { SyncStatus } from "../../src/bridge/commands";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp, type Call } from "./support/native-page";
import { screenshot } from "./support/page";
import type { SiteService } from "./support/service";
import { generatedPage, pagePath, putGeneratedPages, signedInSite } from "./support/site-fixture";
import { appSuite } from "./support/suite";

const app = appSuite();
let native: NativeHost;
let service: SiteService;

beforeAll(async () => {
  native = await startNativeHost();
  ({ service } = await signedInSite(native, "editor@example.com"));
});
afterAll(async () => {
  await native?.close();
});
// Each test starts from the pages as the service generated them, once the sync
// has pushed the last test's save: until then the host answers its own copy.
beforeEach(async () => {
  await expect.poll(async () => (await native.call<SyncStatus>("get_sync_status")).is_syncing, { timeout: 30_000 }).toBe(false);
  await putGeneratedPages(service);
});

async function openEditor(colorScheme?: "light" | "dark") {
  const opened = await openNativeApp(await app.newContext(colorScheme), app.url(), native);
  await opened.page.locator('nav button[title="Visual Editor"]').click();
  await opened.page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return opened;
}

async function canvasFrame(page: Page, title: string): Promise<Frame> {
  const handle = await page.waitForSelector("iframe.gjs-frame");
  const frame = await handle.contentFrame();
  if (!frame) throw new Error("no canvas frame");
  await expect.poll(() => frame.locator("#title").textContent().catch(() => null)).toBe(title);
  // The compiler's style sheet moves the page once it arrives; clicks wait for it.
  await frame.waitForFunction(() =>
    Array.from(document.querySelectorAll("style")).some((style) => style.textContent?.includes("tailwindcss v4")),
  );
  return frame;
}

// Opens the folder's page and types at the end of its second paragraph, in the
// canvas; a click on another element ends the text edit and records it.
async function editPage(page: Page, folder: string, title: string) {
  if (folder) await page.locator(`[role=treeitem][data-path="${folder}"]`).click();
  const frame = await canvasFrame(page, title);
  const second = frame.locator("#second");
  await second.dblclick();
  await second.press("End");
  await second.pressSequentially("!");
  await frame.locator("#first").click();
  await page.getByRole("button", { name: "Save Changes" }).waitFor();
  expect(await second.textContent()).toBe("Second paragraph.!");
}

const saveCalls = (calls: Call[]) =>
  calls.filter((c) => c.cmd === "cache_site_page" || c.cmd === "trigger_sync").map((c) => c.args.path ?? c.cmd);

const sqlite = (statements: string) => promisify(execFile)("sqlite3", [native.indexFile, statements]);

// Each test drives the whole native half; a loaded machine needs minutes for one.
describe("visual editor on the native host", { timeout: 180_000 }, () => {
  test("Save stores the page, asks for a sync, and the sync pushes it to the service", async () => {
    const { page, calls } = await openEditor();
    await editPage(page, "", "Home");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
    await expect.poll(() => saveCalls(calls)).toEqual(["index.html", "trigger_sync"]);
    // The sync runs on after the page has its answer.
    await expect.poll(() => service.sitePage("index.html"), { timeout: 30_000 }).toContain("Second paragraph.!</p>");
    const pushed = await service.sitePage("index.html");
    expect(pushed).toMatch(/^<!doctype html>\n<html><head><meta charset="utf-8"><title>Home<\/title>/);
    expect(pushed).toContain('<p id="second" data-source-file="index.md"');
    expect(await service.sitePage("blog/index.html")).toBe(generatedPage("blog", "Blog"));
  });

  test("a failure on the second of three pages is shown, keeps all three unsaved and asks for no sync", async () => {
    const { page, calls } = await openEditor();
    await editPage(page, "", "Home");
    await editPage(page, "blog", "Blog");
    await editPage(page, "docs", "Docs");
    // The index refuses to store the blog's edited page, as a full disk would.
    await sqlite(
      "CREATE TRIGGER refuse_blog BEFORE INSERT ON html_pages WHEN NEW.path = 'blog/index.html' AND NEW.dirty = 1 " +
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
    );
    try {
      await page.getByRole("button", { name: "Save Changes" }).click();
      const alert = page.getByRole("alert");
      await expect.poll(() => alert.textContent().catch(() => "")).toMatch(/^Failed to cache HTML pages: /);
      expect(await alert.textContent()).toBe(
        "Failed to cache HTML pages: blog/index.html: Internal error: Failed to cache site page blog/index.html: disk full",
      );
      expect(saveCalls(calls)).toEqual(["index.html", "blog/index.html", "docs/index.html"]);
      expect(await page.getByRole("button", { name: "Save Changes" }).isVisible()).toBe(true);
      for (const [folder, title] of [["", "Home"], ["blog", "Blog"], ["docs", "Docs"]]) {
        expect(await service.sitePage(pagePath(folder))).toBe(generatedPage(folder, title));
      }
    } finally {
      await sqlite("DROP TRIGGER refuse_blog;");
    }

    // Every page stayed unsaved: the next save stores all three, then the sync pushes them.
    calls.length = 0;
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
    expect(saveCalls(calls)).toEqual(["index.html", "blog/index.html", "docs/index.html", "trigger_sync"]);
    expect(await page.getByRole("alert").count()).toBe(0);
    for (const path of ["index.html", "blog/index.html", "docs/index.html"]) {
      await expect.poll(() => service.sitePage(path), { timeout: 30_000 }).toContain("Second paragraph.!</p>");
    }
  });

  test("Reload drops the edits without storing them", async () => {
    const { page, calls } = await openEditor();
    await editPage(page, "", "Home");
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    await page.getByRole("button", { name: "Reload" }).click();
    const frame = await canvasFrame(page, "Home");
    expect(await frame.locator("#second").textContent()).toBe("Second paragraph.");
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(0);
    expect(calls.filter((c) => c.cmd === "get_manifest")).toHaveLength(2);
    expect(saveCalls(calls)).toEqual([]);
    expect(await native.call("get_site_page", { path: "index.html" })).toBe(generatedPage("", "Home"));
  });

  test("instructions and a hidden file persist in the project structure, on the service and in a new window", async () => {
    const { page } = await openEditor();
    await canvasFrame(page, "Home");
    await page.locator('[role=treeitem][data-path="blog"]').click();
    await page.locator("[role=treeitem]", { hasText: "Homepage" }).getByTitle("Add instructions").click();
    await page.locator("[role=dialog] textarea").fill("Warm colours");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.locator('[role=treeitem][data-path="blog/index.md"]').getByTitle("Hide file").click({ force: true });
    await page.locator('[role=treeitem][data-path="blog/index.md"]').getByTitle("Show file").waitFor({ state: "attached" });

    const local = await native.call<any>("get_project_structure");
    expect(local.folders["/"]).toEqual({ instructions: "Warm colours" });
    expect(local.files["/blog/index.md"]).toMatchObject({ ignore: true });
    await native.call("sync_project_structure");
    const held = await service.projectStructure();
    expect(held.structure.folders["/"].instructions).toBe("Warm colours");
    expect(held.structure.files["/blog/index.md"].ignore).toBe(true);

    const again = await openEditor();
    await again.page.locator('[role=treeitem][data-path="blog"]').click();
    await again.page
      .locator('[role=treeitem][data-path="blog/index.md"]')
      .getByTitle("Show file")
      .waitFor({ state: "attached" });
    await again.page.locator("[role=treeitem]", { hasText: "Homepage" }).getByTitle("Edit instructions").click({ force: true });
    expect(await again.page.locator("[role=dialog] textarea").inputValue()).toBe("Warm colours");
  });

  test("nothing of a hostile page runs: no handler, no script, no function in its Tailwind configuration", async () => {
    const head = `<script>tailwind.config = { theme: {}, plugins: [function () { window.__pageRan = 1; window.parent.__pageRan = 1 }] }</script>`;
    const body = `<img id="bad" src="missing.png" onerror="window.parent.__pageRan = 2; window.__pageRan = 2">
<script>window.parent.__pageRan = 3; window.__pageRan = 3</script>
<a id="away" href="javascript:window.parent.__pageRan = 4">away</a>`;
    await service.putSitePage("index.html", generatedPage("", "Home", head, body));
    const { page, console } = await openEditor();
    const frame = await canvasFrame(page, "Home");
    await frame.locator("#away").click();
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => (window as any).__pageRan)).toBeUndefined();
    expect(await frame.evaluate(() => (window as any).__pageRan)).toBeUndefined();
    expect(await frame.locator("#bad").getAttribute("onerror")).toBeNull();
    expect(await frame.locator("script:not([data-tailwind-compiler])").count()).toBe(0);
    expect(console.some((line) => line.startsWith("pageerror"))).toBe(false);
    await screenshot(page, "editor-native-hostile-page");
  });

  test.each(["light", "dark"] as const)("screenshot of the editor on the native host, %s", async (theme) => {
    const { page } = await openEditor(theme);
    const frame = await canvasFrame(page, "Home");
    await frame.locator("#second").click();
    await frame.locator("#second.gjs-selected").waitFor();
    await screenshot(page, `editor-native-${theme}`);
  });
});
