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

// Open, edit and save a 500 KB page in the Visual Editor, on the native host
// against the fake service; prints each step's times, and the open and the
// edit beside the same page and the same edit in a plain page of the same
// browser, measured in the same run (run by `make bench`, not by `make test`:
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
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(`\n${(page500.length / 1024).toFixed(0)} KB page, ${times.open.length} runs (ms):`);
  console.log("step   min      median   max      plain page (median)  ratio");
  for (const [step, values] of Object.entries(times)) {
    const cells = [Math.min(...values), median(values), Math.max(...values)].map((v) => v.toFixed(0).padEnd(9));
    const reference = plain[step as keyof typeof plain];
    const compared = reference ? `${median(reference).toFixed(0).padEnd(21)}${(median(values) / median(reference)).toFixed(1)}x` : "";
    console.log(`${step.padEnd(7)}${cells.join("")}${compared}`);
  }
});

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
    start = performance.now();
    await editSecond(frame);
    await frame.waitForFunction(() => document.querySelector("#second")?.textContent?.endsWith("!"));
    plain.edit.push(performance.now() - start);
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

    start = performance.now();
    await editSecond(frame);
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    times.edit.push(performance.now() - start);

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

const RUNS = 3;

test(`open, edit and save a 500 KB page, ${RUNS} times`, async () => {
  for (let run = 0; run < RUNS; run++) {
    await plainPage();
    await openEditSave();
  }
});
