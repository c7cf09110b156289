import { createServer, type Server } from "node:http";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium, openContext } from "./support/chromium";
import { startNativeHost, type NativeHost } from "./support/native-host";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";

// A page the service built, changed by an edit of its source on disk: the
// watch's forward sync parses the cached page, replaces one section and
// writes the whole document back. Chromium reads the rewrite as it read the
// page: in the same mode, and with no text of it turned into live markup.
let native: NativeHost;
let service: SiteService;
let site: string;
let state: string;
let browser: Browser;
let pages: Server;
let pagesUrl = "";
const served = new Map<string, string>();

const SOURCE = "# Home\n\nFirst paragraph.\n\nSecond paragraph.\n";
// A doctype chromium and the client's parser both read in quirks mode: a
// table stays in an open p.
const QUIRKS_DOCTYPE = '<!DOCTYPE html SYSTEM "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd">';
// Each is inert as served, and ran once the rewrite wrote its text as markup.
// Without spaces or quotes, so the handler holds wherever its tag ends up.
const image = (tag: string) =>
  `img src=/missing.png alt=${tag} onerror=window.__ran=(window.__ran||[]).concat(this.alt)`;
const INERT = [
  `<svg><style>&lt;${image("svg-style")}&gt;</style></svg>`,
  `<noscript>&lt;/noscript&gt;&lt;${image("noscript-text")}&gt;</noscript>`,
  `<noscript><p title="&lt;/noscript&gt;&lt;${image("noscript-attribute")}&gt;"></p></noscript>`,
  "<p>Table in a paragraph<table><tr><td>cell</td></tr></table>",
].join("\n");

beforeAll(async () => {
  pages = createServer((request, response) => {
    const page = served.get(request.url ?? "");
    if (page === undefined) response.writeHead(404).end();
    else response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page);
  });
  await new Promise<void>((resolve) => pages.listen(0, "127.0.0.1", resolve));
  const address = pages.address();
  pagesUrl = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  browser = await launchChromium();
  state = await mkdtemp(join(tmpdir(), "tavio-rewrite-state-"));
  native = await startNativeHost("headless", { serviceArgs: ["--state", state] });
  ({ site, service } = await signedInFolder(native, "rewrite@example.com", { "index.md": SOURCE }));
});
afterAll(async () => {
  await native?.call("stop_watch").catch(() => undefined);
  await native?.close();
  await browser?.close();
  await new Promise((resolve) => pages?.close(resolve));
  if (state) await rm(state, { recursive: true, force: true });
});

// How chromium reads the page: its mode, and what its markup ran.
async function readInChromium(path: string, html: string) {
  served.set(path, html);
  const context = await openContext(browser);
  try {
    const page = await context.newPage();
    await page.goto(pagesUrl + path, { waitUntil: "load" });
    return await page.evaluate(() => ({
      compatMode: document.compatMode,
      ran: ((window as unknown as { __ran?: string[] }).__ran ?? []).join(", "),
      noscripts: document.querySelectorAll("noscript").length,
      images: document.images.length,
      tablesInParagraphs: document.querySelectorAll("p table").length,
    }));
  } finally {
    await context.close();
  }
}

test("a page rewritten by the forward sync keeps its mode and runs no script", async () => {
  await native.call("trigger_build");
  const built = await service.sitePage("index.html");
  expect(built).toContain("<p>Second paragraph.</p>");
  const original = built!.replace(/^<!doctype html>/i, QUIRKS_DOCTYPE).replace("<body>", `<body>\n${INERT}`);
  expect(original).toContain(QUIRKS_DOCTYPE);
  await service.putSitePage("index.html", original);
  expect(await native.call("get_site_page", { path: "index.html" })).toBe(original);

  await native.call("start_watch");
  await writeFile(join(site, "index.md"), SOURCE.replace("Second paragraph.", "Second paragraph, edited."));
  await expect
    .poll(() => service.sitePage("index.html"), { timeout: 60_000 })
    .toContain("<p>Second paragraph, edited.</p>");
  const rewritten = (await service.sitePage("index.html"))!;
  expect(rewritten).not.toBe(original);

  const before = await readInChromium("/original.html", original);
  const after = await readInChromium("/rewritten.html", rewritten);
  expect(before).toEqual({ compatMode: "BackCompat", ran: "", noscripts: 2, images: 0, tablesInParagraphs: 1 });
  expect(after).toEqual(before);
});
