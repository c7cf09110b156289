import { describe, expect, test, vi } from "vitest";
import type { Locator, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { inside, overlaps, type Box } from "./support/pixels";
import { appSuite } from "./support/suite";

const app = appSuite();
// Each case loads the editor, edits, selects and measures; a loaded machine needs more than a minute.
vi.setConfig({ testTimeout: 180_000 });

const SOURCE = "# Welcome\n\nHello world.\n";
const SITE_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title></head>
<body class="bg-white">
<header id="head" class="bg-slate-800 p-4 text-white"><p id="brand">Brand</p></header>
<main class="p-8">
<h1 id="c1" class="text-3xl" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<p id="c2" data-source-file="index.md" data-source-start="11" data-source-end="23">Hello world.</p>
</main>
</body></html>`;
const structure = { version: 1, globalInstructions: null, folders: {}, files: {}, ignorePatterns: [] };
const replies: Record<string, Reply> = {
  ...signedInReplies,
  get_manifest: ok([{ path: "index.md" }, { path: "blog/index.md" }]),
  get_site_page: ok(SITE_PAGE),
  read_local_source_file: ok(SOURCE),
  sync_project_structure: ok(structure),
  get_project_structure: ok(structure),
};

const box = async (locator: Locator): Promise<Box> => {
  const found = await locator.boundingBox();
  if (!found) throw new Error(`no box for ${locator}`);
  return found;
};

// The editor with both panels open, an edit unsaved and the heading selected.
async function openWithSelection(page: Page, width: number, height: number) {
  await page.setViewportSize({ width, height });
  await page.locator('nav button[title="Visual Editor"]').click();
  const frame = await canvasFrame(page, "#c2");
  await frame.locator("#c2").click();
  const area = page.getByTestId("source-text");
  await expect.poll(() => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(23);
  await area.pressSequentially("!");
  await page.getByRole("button", { name: "Save Changes" }).waitFor();
  await frame.locator("#c1").click();
  await page.getByTestId("style-toolbar").waitFor();
  // The toolbar slides in; boxes are read once it stands still.
  await page.waitForTimeout(400);
  return frame;
}

describe("the editor's own controls at the window sizes it meets", () => {
  test.each([
    [1024, 768, "light"],
    [1024, 768, "dark"],
    [1600, 1000, "light"],
    [1600, 1000, "dark"],
  ] as const)("at %i x %i, %s, nothing covers a panel, another control or the page's first lines", async (width, height, theme) => {
    const { page } = await app.open(replies, { colorScheme: theme });
    const frame = await openWithSelection(page, width, height);
    await screenshot(page, `editor-selected-${width}x${height}-${theme}`);

    const panels = [await box(page.getByTestId("left-panel")), await box(page.getByTestId("right-panel"))];
    const main = await box(page.getByTestId("editor-main"));
    const canvasArea = await box(page.getByTestId("canvas-area"));
    const toolbar = await box(page.getByTestId("style-toolbar").getByRole("toolbar"));
    const bar = page.getByTestId("floating-bar");
    const barControls = await Promise.all((await bar.locator(":scope > *").all()).map(box));
    const controls = [toolbar, ...barControls];

    for (const control of controls) {
      expect(inside(control, main)).toBe(true);
      for (const panel of panels) expect(overlaps(control, panel)).toBe(false);
    }
    expect(inside(toolbar, canvasArea)).toBe(true);
    for (const control of barControls) expect(overlaps(control, toolbar)).toBe(false);
    for (let i = 0; i < barControls.length; i++) {
      for (let j = i + 1; j < barControls.length; j++) expect(overlaps(barControls[i], barControls[j])).toBe(false);
    }
    // The page's header starts below the bar: a click aimed at it reaches the page.
    const header = await box(frame.locator("#head"));
    for (const control of barControls) expect(overlaps(control, header)).toBe(false);
    await frame.locator("#brand").click();
    await expect.poll(() => frame.locator('[data-overlay-ui] [data-testid="selection-label"]').textContent()).toBe("P");
  });
});
