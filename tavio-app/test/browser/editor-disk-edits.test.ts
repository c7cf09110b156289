import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp } from "./support/native-page";
import { screenshot } from "./support/page";
import { saveAndFetchHome } from "./support/saved-page";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";
import { appSuite } from "./support/suite";

// The Visual Editor open on a page while its Markdown file is edited on disk,
// with the watch running and the service building the pages.
const app = appSuite();

const SOURCE = "# Welcome home\n\nFirst paragraph.\n\nSecond paragraph.\n";

let native: NativeHost;
let service: SiteService;
let site: string;
let state: string;

beforeEach(async () => {
  state = await mkdtemp(join(tmpdir(), "tavio-disk-edits-"));
  native = await startNativeHost("headless", { serviceArgs: ["--state", state] });
  ({ service, site } = await signedInFolder(native, "disk@example.com", { "index.md": SOURCE }));
  await native.call("trigger_build");
  await expect.poll(() => service.sitePage("index.html")).toContain("Second paragraph.");
  await native.call("start_watch");
});
afterEach(async () => {
  await native?.close();
  await rm(state, { recursive: true, force: true });
});

async function openEditor(colorScheme: "light" | "dark"): Promise<{ page: Page; frame: Frame }> {
  const { page } = await openNativeApp(await app.newContext(colorScheme), app.url(), native);
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { page, frame: await canvasFrame(page, '[data-source-file="index.md"]') };
}

async function editOnDisk(from: string, to: string) {
  const file = join(site, "index.md");
  await writeFile(file, (await readFile(file, "utf8")).replace(from, to));
}

const shownText = (frame: Frame) => frame.evaluate(() => document.body.textContent ?? "");

const TYPED = " Typed in the source.";

test.each(["light", "dark"] as const)(
  "the open canvas and source panel show each disk edit of their page, keep their own unsaved edits, and the save holds all (%s)",
  async (colorScheme) => {
    const { page, frame } = await openEditor(colorScheme);
    const area = page.getByTestId("source-text");
    await frame.getByText("First paragraph.", { exact: true }).click();
    await expect.poll(() => area.inputValue()).toBe(SOURCE);

    await editOnDisk("Second paragraph.", "Second paragraph, edited on disk.");
    await expect.poll(() => shownText(frame), { timeout: 60_000 }).toContain("Second paragraph, edited on disk.");
    await expect.poll(() => area.inputValue(), { timeout: 60_000 }).toContain("Second paragraph, edited on disk.");
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(0);

    // An edit in the canvas and one typed in the source, not saved yet, when the next disk edit comes.
    const first = frame.getByText("First paragraph.", { exact: true });
    await first.dblclick();
    await first.press("End");
    await first.pressSequentially("!");
    await frame.getByText("Welcome home", { exact: true }).click();
    await expect.poll(() => area.inputValue()).toContain("First paragraph.!");
    const typedAt = (await area.inputValue()).indexOf("edited on disk.") + "edited on disk.".length;
    await area.evaluate((el: HTMLTextAreaElement, at) => {
      el.focus();
      el.setSelectionRange(at, at);
    }, typedAt);
    await area.press("End");
    await page.keyboard.type(TYPED);
    await expect.poll(() => shownText(frame)).toContain("Second paragraph, edited on disk." + TYPED);

    await editOnDisk("# Welcome home", "# Welcome back");
    await expect.poll(() => shownText(frame), { timeout: 60_000 }).toContain("Welcome back");
    expect(await shownText(frame)).toContain("First paragraph.!");
    expect(await shownText(frame)).toContain("Second paragraph, edited on disk." + TYPED);
    await expect.poll(() => area.inputValue(), { timeout: 60_000 }).toBe(
      "# Welcome back\n\nFirst paragraph.!\n\nSecond paragraph, edited on disk." + TYPED + "\n",
    );
    // The caret stays where the user typed.
    const caret = typedAt + TYPED.length;
    expect(await area.evaluate((el: HTMLTextAreaElement) => [el.selectionStart, el.selectionEnd])).toEqual([caret, caret]);
    await screenshot(page, `editor-disk-edit-${colorScheme}`);

    const stored = await saveAndFetchHome(page, service, (html) => html.includes("First paragraph.!"));
    expect(stored).toContain("Welcome back");
    expect(stored).toContain("Second paragraph, edited on disk." + TYPED);
  },
);

test("a save keeps what a build brought to the page after the canvas last read it", async () => {
  const { page, frame } = await openEditor("light");
  // A build changes the service's page without a sync, so the canvas does not read it again.
  const built = (await service.sitePage("index.html"))!.replace("Second paragraph.", "Second paragraph, from a build.");
  await service.putSitePage("index.html", built);

  const first = frame.getByText("First paragraph.", { exact: true });
  await first.dblclick();
  await first.press("End");
  await first.pressSequentially("!");
  await frame.getByText("Welcome home", { exact: true }).click();

  const stored = await saveAndFetchHome(page, service, (html) => html.includes("First paragraph.!"));
  expect(stored).toContain("Second paragraph, from a build.");
});
