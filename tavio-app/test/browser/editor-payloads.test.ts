import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp } from "./support/native-page";
import { attr, beyond, PAYLOAD_SOURCE, PAYLOADS, pageWith, ran, renderedMarkdown, runPlain, startBeacon, type Beacon } from "./support/payload-table";
import { saveAndFetchHome } from "./support/saved-page";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";
import { appSuite } from "./support/suite";

// Hostile pages opened, woken, edited and saved in the Visual Editor; the
// saved page, and the Markdown the source panel made of the edited element
// rendered by the service's build (the project's own renderer), opened in a
// plain browser page run nothing that the page as loaded did not.
const app = appSuite();
let native: NativeHost;
let service: SiteService;
let site: string;
let state: string;
let beacon: Beacon;

beforeAll(async () => {
  beacon = await startBeacon();
  // A service that keeps state renders the Markdown sources when asked for a build.
  state = await mkdtemp(join(tmpdir(), "tavio-payloads-"));
  native = await startNativeHost("headless", { serviceArgs: ["--state", state] });
  ({ service, site } = await signedInFolder(native, "payloads@example.com", { "index.md": PAYLOAD_SOURCE }));
}, 120_000);
afterAll(async () => {
  await native?.close();
  await beacon?.close();
  await rm(state, { recursive: true, force: true });
});

async function openEditor(html: string): Promise<{ page: Page; frame: Frame }> {
  await service.putSitePage("index.html", html);
  const { page } = await openNativeApp(await app.newContext(), app.url(), native);
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { page, frame: await canvasFrame(page, "#edit") };
}

const plain = async (html: string) => runPlain(await app.newContext(), beacon, html);

describe("a hostile page opened, woken, edited and saved", { timeout: 240_000 }, () => {
  test.each(PAYLOADS)("%s: the saved page and its Markdown run nothing the page as loaded did not", async (_name, payload) => {
    const loaded = pageWith(payload(beacon.url));
    const { page, frame } = await openEditor(loaded);
    // Woken: the pointer comes to the payload's element, which is selected.
    await frame.locator("#c2").hover();
    await frame.locator("#edit").click();
    await frame.locator("#c2.gjs-selected").waitFor();
    // Edited in place: the source panel takes the element's new Markdown.
    const edit = frame.locator("#edit");
    await edit.dblclick();
    await edit.press("End");
    await edit.pressSequentially("!");
    await frame.locator("#c1").click();
    const source = page.locator('[data-testid="source-text"]');
    await expect.poll(() => source.inputValue(), { timeout: 30_000 }).toContain("Hello world.!");
    const markdown = await source.inputValue();
    const saved = await saveAndFetchHome(page, service, (html) => html.includes("Hello world.!</p>"));
    await page.context().close();

    const asLoaded = await plain(loaded);
    const savedRun = await plain(saved);
    const rendered = await plain(await renderedMarkdown(native, service, site, markdown));
    expect(beyond(savedRun.ran, asLoaded.ran)).toEqual([]);
    expect(beyond(savedRun.live, asLoaded.live)).toEqual([]);
    expect(beyond(rendered.ran, asLoaded.ran)).toEqual([]);
    expect(beyond(rendered.live, asLoaded.live)).toEqual([]);
  });
});

describe("what comes into the editor from elsewhere", { timeout: 240_000 }, () => {
  test("a name and an icon from the page are text in the application's document", async () => {
    const named = `<div id="named" data-gjs-name=${attr(`<b>n</b><img src="${beacon.url}/ran/name">`)} data-gjs-icon=${attr(`<img src="${beacon.url}/ran/icon">`)}>named</div>`;
    const { page, frame } = await openEditor(pageWith(named));
    beacon.hits.length = 0;
    await frame.locator("#c2").hover();
    await frame.locator("#named").hover();
    await page.locator(".gjs-badge").first().waitFor({ state: "attached" });
    await frame.locator("#edit").hover();
    await frame.locator("#named").hover();
    expect(await page.evaluate(() => Array.from(document.querySelectorAll(".gjs-badge *"), (element) => element.localName))).toEqual([]);
    expect(beacon.ran()).toEqual([]);
    await page.context().close();
  });

  test("a message from the canvas frame changes nothing; one from the application is saved without a live part", async () => {
    const { page, frame } = await openEditor(pageWith(""));
    const update = (html: string) => ({ type: "update-element", elementId: "c2", html });
    await frame.evaluate((message) => parent.postMessage(message, "*"), update(`<p id="framed">framed</p>`));
    await frame.evaluate(() => new Promise((done) => setTimeout(done, 300)));
    expect(await frame.locator("#framed").count()).toBe(0);

    await page.evaluate(
      (message) => window.postMessage(message, "*"),
      update(`<p id="edit" onmouseover=${attr(ran(beacon.url, "message"))}>Hello world.</p><a href=${attr(`javascript:${ran(beacon.url, "message-link")}`)}>l</a>`),
    );
    const edit = frame.locator("#edit");
    await edit.waitFor();
    await edit.dblclick();
    await edit.press("End");
    await edit.pressSequentially("!");
    await frame.locator("#c1").click();
    const saved = await saveAndFetchHome(page, service, (html) => html.includes("Hello world.!</p>"));
    await page.context().close();
    expect(await plain(saved)).toEqual({ ran: [], live: [] });
  });
});
