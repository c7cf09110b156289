import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium, openContext } from "./support/chromium";
import { driveWindow, startXServer, type XServer } from "./support/driven-window";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { beyond, PAYLOAD_SOURCE, PAYLOADS, pageWith, renderedMarkdown, runPlain, startBeacon, type Beacon } from "./support/payload-table";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";

// The hostile pages of the chromium editor's table, opened, woken, edited
// and saved in the desktop program's real window (WebKitGTK under Xvfb,
// the embedded web interface), against the fake service: nothing runs in
// the window, nothing leaves it, and the saved pages and their Markdown
// run nothing in a plain browser page that the pages as loaded did not.
let x: XServer;
let browser: Browser;
let beacon: Beacon;
let native: NativeHost;
let service: SiteService;
let site: string;
let state: string;

// Each payload has a folder of its own, whose page the editor opens; a few
// pages per start of the program keep a failure to the payloads that made it.
const folderOf = (index: number) => `p${index}`;
const CHUNK = 5;
const entries = PAYLOADS.map(([name], index) => ({ name, index, folder: folderOf(index) }));
const chunks = Array.from({ length: Math.ceil(entries.length / CHUNK) }, (_, at) => entries.slice(at * CHUNK, (at + 1) * CHUNK));
const TYPED = "!";

const loadedPage = (index: number) => pageWith(PAYLOADS[index][1](beacon.url), `${folderOf(index)}/index.md`);

beforeAll(async () => {
  x = await startXServer();
  browser = await launchChromium();
  beacon = await startBeacon();
  // A service that keeps state renders the Markdown sources when asked for a build.
  state = await mkdtemp(join(tmpdir(), "tavio-window-payloads-"));
  native = await startNativeHost("headless", { serviceArgs: ["--state", state] });
  const sources: Record<string, string> = { "index.md": PAYLOAD_SOURCE };
  PAYLOADS.forEach((_, index) => (sources[`${folderOf(index)}/index.md`] = PAYLOAD_SOURCE));
  ({ service, site } = await signedInFolder(native, "window-payloads@example.com", sources));
  // The window starts with the folder bound, as after a restart.
  const config = JSON.parse(await readFile(native.configFile, "utf8"));
  await writeFile(native.configFile, JSON.stringify({ ...config, root_folder: site }));
  await service.putSitePage("index.html", pageWith(""));
}, 180_000);
afterAll(async () => {
  await native?.close();
  await browser?.close();
  await beacon?.close();
  await x?.close();
  await rm(state, { recursive: true, force: true });
});

// Every file of the folder with its content.
async function filesOf(folder: string): Promise<Record<string, string>> {
  const found: Record<string, string> = {};
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) found[relative(folder, join(entry.parentPath, entry.name))] = await readFile(join(entry.parentPath, entry.name), "utf8");
  }
  return found;
}

const warningsOf = (log: string) => log.split("\n").filter((line) => line.includes(" WARN "));

// The application's own content, or the blank and inline documents its frames begin with.
const ownAddress = (uri: string) => uri.startsWith("tavio://localhost/") || uri === "about:blank" || uri === "about:srcdoc";

const plain = async (html: string) => runPlain(await openContext(browser), beacon, html);

describe("a hostile page opened, woken, edited and saved in the real window", { timeout: 300_000 }, () => {
  test.each(chunks.map((chunk) => [chunk.map((entry) => entry.name).join(", "), chunk] as const))(
    "%s: nothing runs in the window, and the saved pages run nothing the pages as loaded did not",
    async (_names, chunk) => {
      // Put now: a build of the service renders every source's page anew.
      for (const { folder, index } of chunk) await service.putSitePage(`${folder}/index.html`, loadedPage(index));
      const before = await filesOf(site);
      beacon.hits.length = 0;
      // The saves have reached the service before the program ends.
      const saved = new Map<string, string>();
      const savedPages = async () => {
        for (const { folder } of chunk) {
          await expect
            .poll(async () => {
              saved.set(folder, (await service.sitePage(`${folder}/index.html`)) ?? "");
              return saved.get(folder)!.includes(`Hello world.${TYPED}</p>`);
            }, { timeout: 60_000, message: `the saved page of ${folder}` })
            .toBe(true);
        }
      };
      const run = await driveWindow(native, x.display, { folders: chunk.map((entry) => entry.folder), text: TYPED }, savedPages);
      const ranInWindow = beacon.ran();
      expect(run.reports.at(-1), run.log).toEqual({ step: "done", href: "tavio://localhost/index.html" });
      // The application's page was loaded once and never left; no frame went
      // elsewhere, no window opened, no call was refused, no file was written.
      expect(run.reports.map((report) => report.step)).toEqual(["loaded", ...chunk.map(() => "saved"), "done"]);
      expect(run.navigations.filter((uri) => !ownAddress(uri))).toEqual([]);
      expect(run.newWindows).toEqual([]);
      expect(ranInWindow).toEqual([]);
      expect(warningsOf(run.log).filter((line) => !line.includes("No status-notifier host is running"))).toEqual([]);
      expect(await filesOf(site)).toEqual(before);
      expect(run.exitCode).toBe(0);

      for (const { folder, index } of chunk) {
        const markdown = String(run.reports.find((report) => report.step === "saved" && report.folder === folder)?.markdown);
        expect.soft(markdown, folder).toContain(`Hello world.${TYPED}`);
        const asLoaded = await plain(loadedPage(index));
        const savedRun = await plain(saved.get(folder)!);
        const rendered = await plain(await renderedMarkdown(native, service, site, markdown));
        expect.soft(beyond(savedRun.ran, asLoaded.ran), folder).toEqual([]);
        expect.soft(beyond(savedRun.live, asLoaded.live), folder).toEqual([]);
        expect.soft(beyond(rendered.ran, asLoaded.ran), folder).toEqual([]);
        expect.soft(beyond(rendered.live, asLoaded.live), folder).toEqual([]);
      }
    },
  );
});
