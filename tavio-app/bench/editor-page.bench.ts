import { afterAll, beforeAll, test } from "vitest";
import type { Browser, Frame } from "playwright-core";
import { canvasFrame } from "../test/browser/support/canvas";
import { launchChromium, openContext } from "../test/browser/support/chromium";
import { startNativeHost, type NativeHost } from "../test/browser/support/native-host";
import { openNativeApp } from "../test/browser/support/native-page";
import { distFolder } from "../test/browser/support/page";
import type { SiteService } from "../test/browser/support/service";
import { generatedPage, signedInSite } from "../test/browser/support/site-fixture";
import { serveFolder, type StaticServer } from "../test/browser/support/static-server";
import { EDIT_STEPS, installEditProbe, readEditProbe, type EditStep, type StepLatency } from "./edit-latency";

// Open, edit and save a 500 KB page in the Visual Editor, on the native host
// against the fake service; prints each step's times, and the open and the
// edit beside the same page and the same edit in a plain page of the same
// browser, measured in the same run, and what the user waits for in each step
// of the edit (run by `make bench`, not by `make test`:
// nothing here checks a time).

const PAGE_BYTES = 500 * 1024;

// The home page grown to PAGE_BYTES with sections of headed, styled text.
function largePage(): string {
  const section = (n: number) =>
    `<section id="s${n}" class="mx-auto max-w-3xl py-8"><h2 class="text-2xl font-semibold">Section ${n}</h2>` +
    `<p class="text-lg leading-relaxed text-gray-700">Paragraph ${n} of the long page, with enough words to wrap ` +
    `over a few lines and to give the canvas real layout work.</p></section>\n`;
  const sections: string[] = [];
  let size = generatedPage("", "Home").length;
  for (let n = 0; size < PAGE_BYTES; n++) {
    sections.push(section(n));
    size += sections[n].length;
  }
  return generatedPage("", "Home", "", sections.join(""));
}

const times: Record<"open" | "edit" | "save" | "sync", number[]> = { open: [], edit: [], save: [], sync: [] };
const plain: Record<"open" | "edit", number[]> = { open: [], edit: [] };
// What the user waits for in each step of the edit, in the page.
const waits: { editor: Record<EditStep, StepLatency>[]; plain: Record<EditStep, StepLatency>[] } = { editor: [], plain: [] };
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
let native: NativeHost;
let service: SiteService;
let server: StaticServer;
let browser: Browser;
const page500 = largePage();

beforeAll(async () => {
  native = await startNativeHost();
  ({ service } = await signedInSite(native, "bench@example.com"));
  server = await serveFolder(distFolder);
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await native?.close();
  if (!times.sync.length) return;
  console.log(`\n${(page500.length / 1024).toFixed(0)} KB page, ${times.open.length} runs (ms):`);
  console.log("step   min      median   max      plain page (median)  ratio");
  for (const [step, values] of Object.entries(times)) {
    const cells = [Math.min(...values), median(values), Math.max(...values)].map((v) => v.toFixed(0).padEnd(9));
    const reference = plain[step as keyof typeof plain];
    const compared = reference ? `${median(reference).toFixed(0).padEnd(21)}${(median(values) / median(reference)).toFixed(1)}x` : "";
    console.log(`${step.padEnd(7)}${cells.join("")}${compared}`);
  }
  printWaits();
});

// Each step's wait beside the plain page's, and the sum of the keystroke and
// the commit, which have to stay under 100 ms each.
function printWaits() {
  const cell = (value: number) => value.toFixed(0).padEnd(9);
  console.log("\nwhat the user waits for, input to the next frame that shows the result (ms, median):");
  console.log("step       editor   drawn    longest event            plain    ratio  under 100 ms");
  for (const step of EDIT_STEPS) {
    const runs = waits.editor.map((run) => run[step]);
    const perceived = median(runs.map((run) => run.perceived));
    const longest = runs.reduce((a, b) => (b.longestEvent > a.longestEvent ? b : a));
    const reference = median(waits.plain.map((run) => run[step].perceived));
    const overlapped = runs.some((run) => run.overlapped) ? " (a run began before the last step was drawn)" : "";
    console.log(
      `${step.padEnd(11)}${cell(perceived)}${cell(median(runs.map((run) => run.shown)))}` +
        `${`${longest.longestEvent.toFixed(0)} (${longest.longestEventName || "-"})`.padEnd(25)}` +
        `${cell(reference)}${`${(perceived / reference).toFixed(1)}x`.padEnd(7)}${perceived < 100 ? "yes" : "NO"}${overlapped}`,
    );
  }
  const sums = waits.editor.map((run) => run.keystroke.perceived + run.commit.perceived);
  const plainSums = waits.plain.map((run) => run.keystroke.perceived + run.commit.perceived);
  console.log(`keystroke + commit: ${median(sums).toFixed(0)} (min ${Math.min(...sums).toFixed(0)}, max ${Math.max(...sums).toFixed(0)}); plain page ${median(plainSums).toFixed(0)}`);
}

// The same edit as in the editor: a double click into the paragraph, a
// character at its end, and a click on another element.
async function editSecond(frame: Frame) {
  const second = frame.locator("#second");
  await second.dblclick();
  await second.press("End");
  await second.pressSequentially("!");
  await frame.locator("#first").click();
}

// The page as a plain document in the same browser, with its paragraph
// editable in place: what showing and editing the page costs without the editor.
async function plainPage() {
  const context = await openContext(browser);
  try {
    const page = await context.newPage();
    await page.route(`${server.url}/plain.html`, (route) => route.fulfill({ contentType: "text/html", body: page500 }));
    let start = performance.now();
    await page.goto(`${server.url}/plain.html`);
    plain.open.push(performance.now() - start);

    const frame = page.mainFrame();
    await frame.locator("#second").evaluate((element) => element.setAttribute("contenteditable", "true"));
    await installEditProbe(page, { target: "second", inCanvas: false });
    start = performance.now();
    await editSecond(frame);
    await frame.waitForFunction(() => document.querySelector("#second")?.textContent?.endsWith("!"));
    plain.edit.push(performance.now() - start);
    waits.plain.push(await readEditProbe(page));
  } finally {
    await context.close();
  }
}

async function openEditSave() {
  await service.putSitePage("index.html", page500);
  const context = await openContext(browser);
  // On a loaded machine one step of a page this size can take minutes.
  context.setDefaultTimeout(600_000);
  try {
    const { page } = await openNativeApp(context, server.url, native);
    await page.locator('nav button[title="Visual Editor"]').waitFor();

    let start = performance.now();
    await page.locator('nav button[title="Visual Editor"]').click();
    const frame = await canvasFrame(page, `#s${page500.split("<section ").length - 2}`);
    times.open.push(performance.now() - start);

    await installEditProbe(page, { target: "second", inCanvas: true });
    start = performance.now();
    await editSecond(frame);
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    times.edit.push(performance.now() - start);
    waits.editor.push(await readEditProbe(page));

    start = performance.now();
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
    times.save.push(performance.now() - start);

    // The sync asked for after the save pushes the page to the service.
    start = performance.now();
    const pushed = async () => (await service.sitePage("index.html"))?.includes("Second paragraph.!</p>");
    while (!(await pushed())) {
      if (performance.now() - start > 600_000) throw new Error("the edit did not reach the service");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    times.sync.push(performance.now() - start);
  } finally {
    await context.close();
  }
}

const RUNS = 5;

test(`open, edit and save a 500 KB page, ${RUNS} times`, async () => {
  for (let run = 0; run < RUNS; run++) {
    await plainPage();
    await openEditSave();
  }
});
