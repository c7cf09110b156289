import { afterAll, beforeAll, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium, openContext } from "../test/browser/support/chromium";
import { startNativeHost, type NativeHost } from "../test/browser/support/native-host";
import { openNativePage } from "../test/browser/support/native-page";
import { distFolder } from "../test/browser/support/page";
import type { SiteService } from "../test/browser/support/service";
import { generatedPage, signedInSite } from "../test/browser/support/site-fixture";
import { serveFolder, type StaticServer } from "../test/browser/support/static-server";

// Open, edit and save a 500 KB page in the Visual Editor, on the native host
// against the fake service; prints each step's times (run by `make bench`, not
// by `make test`: nothing here checks a time).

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

const times: Record<"open" | "edit" | "save", number[]> = { open: [], edit: [], save: [] };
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
  if (!times.save.length) return;
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(`\n${(page500.length / 1024).toFixed(0)} KB page, ${times.open.length} runs (ms):`);
  console.log("step   min      median   max");
  for (const [step, values] of Object.entries(times)) {
    const cells = [Math.min(...values), median(values), Math.max(...values)].map((v) => v.toFixed(0).padEnd(9));
    console.log(`${step.padEnd(7)}${cells.join("")}`);
  }
});

async function openEditSave() {
  await service.putSitePage("index.html", page500);
  const context = await openContext(browser);
  try {
    const { page } = await openNativePage(context, server.url, native);
    await page.locator('nav button[title="Visual Editor"]').waitFor();

    let start = performance.now();
    await page.locator('nav button[title="Visual Editor"]').click();
    const frame = await (await page.waitForSelector("iframe.gjs-frame", { timeout: 120_000 })).contentFrame();
    if (!frame) throw new Error("no canvas frame");
    const last = frame.locator(`#s${page500.split("<section ").length - 2}`);
    await last.waitFor({ state: "attached", timeout: 120_000 });
    await frame.waitForFunction(
      () => Array.from(document.querySelectorAll("style")).some((s) => s.textContent?.includes("tailwindcss v4")),
      undefined,
      { timeout: 120_000 },
    );
    times.open.push(performance.now() - start);


    const second = frame.locator("#second");
    start = performance.now();
    await second.dblclick();
    await second.press("End");
    await second.pressSequentially("!");
    await frame.locator("#first").click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ timeout: 120_000 });
    times.edit.push(performance.now() - start);


    start = performance.now();
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached", timeout: 120_000 });
    times.save.push(performance.now() - start);

    const pushed = await service.sitePage("index.html");
    if (!pushed?.includes("Second paragraph.!</p>") || pushed.length < PAGE_BYTES) throw new Error("the edit did not reach the service");
  } finally {
    await context.close();
  }
}

const RUNS = 5;

test(`open, edit and save a 500 KB page, ${RUNS} times`, async () => {
  for (let run = 0; run < RUNS; run++) await openEditSave();
});
