import { loadavg } from "node:os";
import { afterAll, beforeAll, test } from "vitest";
import type { Browser, Frame, Locator } from "playwright-core";
import { canvasFrame } from "../test/browser/support/canvas";
import { launchChromium, openContext } from "../test/browser/support/chromium";
import { startNativeHost, type NativeHost } from "../test/browser/support/native-host";
import { openNativeApp } from "../test/browser/support/native-page";
import { distFolder } from "../test/browser/support/page";
import type { SiteService } from "../test/browser/support/service";
import { generatedPage, signedInSite } from "../test/browser/support/site-fixture";
import { serveFolder, type StaticServer } from "../test/browser/support/static-server";
import {
  EDIT_STEPS,
  installEditProbe,
  PLAIN_HOVER_STYLE,
  readEditProbe,
  TYPED_WORD,
  type EditStep,
  type StepLatency,
} from "./edit-latency";

// Open, edit and save a 500 KB and a 2 MB page in the Visual Editor, on the
// native host against the fake service; prints each step's times, and the
// open and the edit beside the same page and the same edit in a plain page of
// the same browser, measured in the same run and alternating with it, and
// what the user waits for in each step of the edit, with the machine's load
// (run by `make bench`, not by `make test`: nothing here checks a time).

// Typing speed of a quick typist, between the letters of the word.
const KEY_DELAY_MS = 120;

// The home page grown to `bytes` with sections of headed, styled text.
function largePage(bytes: number): string {
  const section = (n: number) =>
    `<section id="s${n}" class="mx-auto max-w-3xl py-8"><h2 class="text-2xl font-semibold">Section ${n}</h2>` +
    `<p class="text-lg leading-relaxed text-gray-700">Paragraph ${n} of the long page, with enough words to wrap ` +
    `over a few lines and to give the canvas real layout work.</p></section>\n`;
  const sections: string[] = [];
  let size = generatedPage("", "Home").length;
  for (let n = 0; size < bytes; n++) {
    sections.push(section(n));
    size += sections[n].length;
  }
  return generatedPage("", "Home", "", sections.join(""));
}

// One page size's figures, of every run.
interface Figures {
  html: string;
  // Open, edit (double click to "Save Changes" shown), save (the click to the
  // button gone) and sync (from there to the service holding the word), and
  // stored: the click on "Save Changes" to the service holding the word.
  times: Record<"open" | "edit" | "save" | "sync" | "stored", number[]>;
  plain: Record<"open" | "edit", number[]>;
  // What the user waits for in each step of the edit, in the page.
  waits: { editor: Record<EditStep, StepLatency>[]; plain: Record<EditStep, StepLatency>[] };
  // The 1-minute load average at the start of each run.
  load: number[];
}
const figuresOf = (html: string): Figures => ({
  html,
  times: { open: [], edit: [], save: [], sync: [], stored: [] },
  plain: { open: [], edit: [] },
  waits: { editor: [], plain: [] },
  load: [],
});
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
let native: NativeHost;
let service: SiteService;
let server: StaticServer;
let baselineServer: StaticServer | undefined;
let browser: Browser;
// TAVIO_BENCH_BASELINE names another build of the page (a dist folder) whose
// editor is timed in the same runs, alternating with this one's.
const baselineFolder = process.env.TAVIO_BENCH_BASELINE;
const pages = [500 * 1024, 2 * 1024 * 1024].map((bytes) => {
  const html = largePage(bytes);
  return { figures: figuresOf(html), baseline: baselineFolder ? figuresOf(html) : null };
});

beforeAll(async () => {
  native = await startNativeHost();
  ({ service } = await signedInSite(native, "bench@example.com"));
  server = await serveFolder(distFolder);
  if (baselineFolder) baselineServer = await serveFolder(baselineFolder);
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await baselineServer?.close();
  await native?.close();
  for (const { figures, baseline } of pages) {
    if (!figures.times.sync.length) continue;
    printTimes(figures);
    printWaits(figures);
    printGoals(figures, baseline);
  }
});

const kilobytes = (figures: Figures) => `${(figures.html.length / 1024).toFixed(0)} KB`;
const loadNote = (figures: Figures) =>
  `load average (1 min) ${Math.min(...figures.load).toFixed(1)} to ${Math.max(...figures.load).toFixed(1)}`;

function printTimes(figures: Figures) {
  const { times, plain } = figures;
  console.log(`\n${kilobytes(figures)} page, ${times.open.length} runs (ms), ${loadNote(figures)}:`);
  console.log("step    min      median   max      plain page (median)  ratio");
  for (const [step, values] of Object.entries(times)) {
    const cells = [Math.min(...values), median(values), Math.max(...values)].map((v) => v.toFixed(0).padEnd(9));
    const reference = plain[step as keyof typeof plain];
    const compared = reference ? `${median(reference).toFixed(0).padEnd(21)}${(median(values) / median(reference)).toFixed(1)}x` : "";
    console.log(`${step.padEnd(8)}${cells.join("")}${compared}`);
  }
}

// Each step's wait beside the plain page's.
function printWaits({ waits }: Figures) {
  const cell = (value: number) => value.toFixed(0).padEnd(9);
  console.log("what the user waits for, input to the next frame that shows the result (ms, median):");
  console.log("step       editor   drawn    longest event            plain    ratio");
  for (const step of EDIT_STEPS) {
    const runs = waits.editor.map((run) => run[step]);
    const perceived = median(runs.map((run) => run.perceived));
    const longest = runs.reduce((a, b) => (b.longestEvent > a.longestEvent ? b : a));
    const reference = median(waits.plain.map((run) => run[step].perceived));
    const overlapped = runs.some((run) => run.overlapped) ? " (a run began before the last step was drawn)" : "";
    console.log(
      `${step.padEnd(11)}${cell(perceived)}${cell(median(runs.map((run) => run.shown)))}` +
        `${`${longest.longestEvent.toFixed(0)} (${longest.longestEventName || "-"})`.padEnd(25)}` +
        `${cell(reference)}${`${(perceived / reference).toFixed(1)}x`}${overlapped}`,
    );
  }
}

// Of each run, the median and the slowest wait over the letters of the word.
const keyWaits = (runs: Record<EditStep, StepLatency>[]) => {
  const letters = EDIT_STEPS.filter((step) => step.startsWith("key"));
  const each = runs.map((run) => letters.map((step) => run[step].perceived));
  return { typical: median(each.map(median)), slowest: median(each.map((waits) => Math.max(...waits))) };
};

// The editor's figures of the rows it is held to.
function goalFigures({ times, waits }: Figures): number[] {
  const step = (name: string) => median(waits.editor.map((run) => run[name].perceived));
  const keys = keyWaits(waits.editor);
  return [median(times.open), step("hover"), keys.typical, keys.slowest, step("commit"), median(times.stored)];
}

// The rows the editor is held to, each beside its reference and its goal,
// and beside the baseline build's figure when one was timed.
function printGoals(figures: Figures, baseline: Figures | null) {
  const { times, plain, waits } = figures;
  const step = (name: string) => median(waits.plain.map((run) => run[name].perceived));
  const plainKeys = keyWaits(waits.plain);
  const [open, hover, typical, slowest, commit, stored] = goalFigures(figures);
  const before = baseline?.times.stored.length ? goalFigures(baseline) : null;
  const rows: [string, number | null, number, string, boolean][] = [
    ["choose the page -> drawn", median(plain.open), open, "<= 1.5x the plain page", open <= 1.5 * median(plain.open)],
    ["pointer move -> hover outline drawn", step("hover"), hover, "<= 16 ms", hover <= 16],
    ["keystroke -> letter drawn (median of a word)", plainKeys.typical, typical, "<= 2x the plain page and <= 50 ms", typical <= Math.min(50, 2 * plainKeys.typical)],
    ["slowest keystroke of the word", plainKeys.slowest, slowest, "< 100 ms", slowest < 100],
    ["click away -> edit closed, Save Changes shown", step("commit"), commit, "<= 50 ms", commit <= 50],
    ["Save Changes -> the service holds the word", null, stored, "<= 500 ms", stored <= 500],
  ];
  console.log(`${kilobytes(figures)} page, median of ${times.open.length} runs (ms), ${loadNote(figures)}:`);
  console.log(`${"step".padEnd(46)}${"plain".padEnd(9)}${before ? "baseline ".padEnd(9) : ""}${"editor".padEnd(9)}${"ratio".padEnd(8)}goal`);
  rows.forEach(([name, reference, value, goal, met], row) => {
    const ratio = reference ? `${(value / reference).toFixed(1)}x` : "";
    const baselineCell = before ? before[row].toFixed(0).padEnd(9) : "";
    console.log(`${name.padEnd(46)}${(reference === null ? "-" : reference.toFixed(0)).padEnd(9)}${baselineCell}${value.toFixed(0).padEnd(9)}${ratio.padEnd(8)}${goal}: ${met ? "met" : "NOT met"}`);
  });
}

// The element's centre in the page's coordinates.
async function centreOf(locator: Locator) {
  const box = await locator.boundingBox();
  if (!box) throw new Error("the element is not shown");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The same edit as in the editor: the pointer onto the paragraph, a double
// click into it, a word typed at its end, and a click on another element.
// Sent as plain input at the elements' centres: the driver's own check of
// where each action lands (a hit test in the page on the action's first
// event) is no part of what a user waits for.
async function editSecond(frame: Frame) {
  const { mouse, keyboard } = frame.page();
  const second = await centreOf(frame.locator("#second"));
  const first = await centreOf(frame.locator("#first"));
  await mouse.move(second.x, second.y);
  // Time for the hover outline to be drawn before the press.
  await frame.waitForTimeout(300);
  await mouse.dblclick(second.x, second.y);
  await keyboard.press("End");
  // A pause with the caret in place before the word, as a typist makes.
  await frame.waitForTimeout(300);
  await keyboard.type(TYPED_WORD, { delay: KEY_DELAY_MS });
  await mouse.click(first.x, first.y);
}

// The page as a plain document in the same browser, with its paragraph
// editable in place: what showing and editing the page costs without the editor.
async function plainPage({ html, plain, waits }: Figures) {
  const context = await openContext(browser);
  try {
    const page = await context.newPage();
    const body = html.replace("</head>", `<style>#second${PLAIN_HOVER_STYLE}</style></head>`);
    await page.route(`${server.url}/plain.html`, (route) => route.fulfill({ contentType: "text/html", body }));
    let start = performance.now();
    await page.goto(`${server.url}/plain.html`);
    plain.open.push(performance.now() - start);

    const frame = page.mainFrame();
    await frame.locator("#second").evaluate((element) => element.setAttribute("contenteditable", "true"));
    await installEditProbe(page, { target: "second", inCanvas: false });
    start = performance.now();
    await editSecond(frame);
    await frame.waitForFunction((word) => document.querySelector("#second")?.textContent?.endsWith(word), TYPED_WORD);
    plain.edit.push(performance.now() - start);
    waits.plain.push(await readEditProbe(page));
  } finally {
    await context.close();
  }
}

async function openEditSave({ html, times, waits }: Figures, server: StaticServer) {
  await service.putSitePage("index.html", html);
  const context = await openContext(browser);
  // On a loaded machine one step of a page this size can take minutes.
  context.setDefaultTimeout(600_000);
  try {
    const { page } = await openNativeApp(context, server.url, native);
    await page.locator('nav button[title="Visual Editor"]').waitFor();

    let start = performance.now();
    await page.locator('nav button[title="Visual Editor"]').click();
    const frame = await canvasFrame(page, `#s${html.split("<section ").length - 2}`);
    times.open.push(performance.now() - start);

    await installEditProbe(page, { target: "second", inCanvas: true });
    start = performance.now();
    await editSecond(frame);
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    times.edit.push(performance.now() - start);
    waits.editor.push(await readEditProbe(page));

    start = performance.now();
    const clicked = start;
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
    times.save.push(performance.now() - start);

    // The sync asked for after the save pushes the page to the service.
    start = performance.now();
    const pushed = async () => (await service.sitePage("index.html"))?.includes(`Second paragraph.${TYPED_WORD}</p>`);
    while (!(await pushed())) {
      if (performance.now() - start > 600_000) throw new Error("the edit did not reach the service");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    times.sync.push(performance.now() - start);
    times.stored.push(performance.now() - clicked);
  } finally {
    await context.close();
  }
}

const RUNS = Number(process.env.TAVIO_BENCH_ROUNDS || 3);

test(`open, edit and save a 500 KB and a 2 MB page, ${RUNS} times`, async () => {
  for (let run = 0; run < RUNS; run++) {
    for (const { figures, baseline } of pages) {
      figures.load.push(loadavg()[0]);
      await plainPage(figures);
      await openEditSave(figures, server);
      if (baseline && baselineServer) await openEditSave(baseline, baselineServer);
    }
  }
});
