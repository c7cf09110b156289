import { cp, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import type { SyncStatus } from "../../src/bridge/commands";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, startService, type NativeHost } from "./support/native-host";
import { screenshot } from "./support/page";
import { SiteService } from "./support/service";
import { appSuite } from "./support/suite";

// The road of `make run`: the local service keeping its state in a folder, the
// demo account, a copy of the sample site bound, the window on the test host.
const sampleSite = fileURLToPath(new URL("../../../examples/site", import.meta.url));
const demo = { email: "demo@example.com", password: "demo-password" };
const sampleFiles = ["about/index.md", "blog/first-post/index.md", "blog/index.md", "blog/second-post/index.md", "index.md", "logo.png"];

const app = appSuite();
let scratch: string;
let stateFolder: string;
let site: string;
let host: NativeHost;

beforeAll(async () => {
  scratch = await mkdtemp(join(tmpdir(), "tavio-local-"));
  stateFolder = join(scratch, "service");
  site = join(scratch, "site");
  await cp(sampleSite, site, { recursive: true });
  host = await startNativeHost("test-host", {
    serviceArgs: ["--state", stateFolder, "--account", `${demo.email}:${demo.password}`],
    config: { root_folder: site },
  });
});
afterAll(async () => {
  await host?.close();
  await rm(scratch, { recursive: true, force: true });
});

const sourceRange = (source: string, start: string | null, end: string | null) =>
  source.slice(Number(start), Number(end));

async function mappedElements(frame: Frame) {
  return frame.evaluate(() =>
    Array.from(document.querySelectorAll("[data-source-file]"), (element) => ({
      id: element.id,
      file: element.getAttribute("data-source-file"),
      start: element.getAttribute("data-source-start"),
      end: element.getAttribute("data-source-end"),
      text: element.textContent?.trim() ?? "",
    })),
  );
}

async function signIn(page: Page) {
  await page.goto(host.pageUrl, { timeout: 120_000 });
  await page.fill("#email", demo.email);
  await page.fill("#password", demo.password);
  await page.getByRole("button", { name: "Sign In" }).click();
  await page.getByText(demo.email, { exact: true }).waitFor({ timeout: 60_000 });
}

// One road through the whole product; a loaded machine needs minutes for it.
test("the demo account signs in, the sample site syncs, builds, edits and outlives a restart", { timeout: 300_000 }, async () => {
  const page = await (await app.newContext()).newPage();
  await signIn(page);

  // The bound sample folder syncs once the watch runs.
  await page.locator('nav button[title="Dashboard"]').click();
  await page.getByRole("button", { name: "Start Sync", exact: true }).click();
  await expect
    .poll(async () => (await host.call<SyncStatus>("get_sync_status")).synced_files, { timeout: 120_000 })
    .toBe(sampleFiles.length);
  const account = new SiteService(host);
  expect(await account.requestCount("POST", "/api/sync/build")).toBe(0);
  await host.call("trigger_build");
  const built = await account.sitePage("index.html");
  expect(built).toContain("Welcome to the sample site");
  for (const path of ["about/index.html", "blog/index.html", "blog/first-post/index.html", "blog/second-post/index.html"]) {
    expect(await account.sitePage(path), path).toMatch(/^<!doctype html>/);
  }

  // The Visual Editor shows the generated home page, each element mapped to its Markdown.
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor({ timeout: 60_000 });
  const frame = await canvasFrame(page, '[data-source-file="index.md"]');
  const home = await readFile(join(site, "index.md"), "utf8");
  const elements = await mappedElements(frame);
  expect(elements.map((element) => sourceRange(home, element.start, element.end).split("\n")[0])).toEqual([
    "# Welcome to the sample site {.text-4xl .font-bold .mb-6}",
    "This is the home page of a small site that lives in a folder on your disk.",
    "![A small blue square](logo.png)",
    "## What is here {.text-2xl .font-semibold .mt-8 .mb-2}",
    "- [About](about/): who keeps this site",
  ]);
  expect(elements.every((element) => element.file === "index.md")).toBe(true);
  expect(elements[0].text).toBe("Welcome to the sample site");
  // The image is the one uploaded, served by the service.
  await expect
    .poll(() => frame.evaluate(() => (document.querySelector("img") as HTMLImageElement | null)?.naturalWidth ?? 0), { timeout: 30_000 })
    .toBe(16);

  // Selecting the paragraph opens its source with the caret at the end of its text.
  const paragraph = elements[1];
  const text = frame.locator(`[id="${paragraph.id}"] p`);
  await text.click();
  const source = page.locator('[data-testid="source-text"]');
  await expect.poll(() => source.inputValue(), { timeout: 30_000 }).toBe(home);
  await expect.poll(() => source.evaluate((area: HTMLTextAreaElement) => area.selectionStart)).toBe(Number(paragraph.end));

  // A text edit, saved, reaches the page the service holds.
  await text.dblclick();
  await text.press("Control+End");
  await text.pressSequentially("!");
  await frame.locator(`[id="${elements[0].id}"]`).click();
  await page.getByRole("button", { name: "Save Changes" }).click();
  await expect.poll(() => account.sitePage("index.html"), { timeout: 60_000 }).toContain("reach the service.!</p>");
  await screenshot(page, "local-service-editor");
  await page.context().close();

  // A second start of the service with the same folder still has the account, the files and the pages.
  await host.close();
  host = undefined as unknown as NativeHost;
  const again = await startService(["--state", stateFolder]);
  try {
    const restarted = await SiteService.signIn(again.url, demo.email, demo.password);
    if (!restarted) throw new Error("the demo account is gone after the restart");
    expect(await restarted.sitePage("index.html")).toContain("reach the service.!</p>");
    expect(await restarted.sitePage("blog/second-post/index.html")).toContain("Second post");
    expect(await restarted.filePaths()).toEqual(sampleFiles.map((path) => "/" + path));
  } finally {
    again.process.kill("SIGTERM");
  }
});
