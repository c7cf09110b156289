import { createServer, type Server } from "node:http";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp } from "./support/native-page";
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

// Where a payload reports that it ran, and where the plain pages are served from.
let beacon: Server;
let beaconUrl = "";
const hits: string[] = [];
const served = new Map<string, string>();

beforeAll(async () => {
  beacon = createServer((request, response) => {
    const url = request.url ?? "";
    hits.push(url);
    const page = served.get(url);
    if (page !== undefined) response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page);
    else response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => beacon.listen(0, "127.0.0.1", resolve));
  const address = beacon.address();
  beaconUrl = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  // A service that keeps state renders the Markdown sources when asked for a build.
  state = await mkdtemp(join(tmpdir(), "tavio-payloads-"));
  native = await startNativeHost("headless", { serviceArgs: ["--state", state] });
  ({ service, site } = await signedInFolder(native, "payloads@example.com", { "index.md": SOURCE }));
}, 120_000);
afterAll(async () => {
  await native?.close();
  await new Promise((resolve) => beacon?.close(resolve));
  await rm(state, { recursive: true, force: true });
});

const SOURCE = "# Welcome\n\nHello world.\n";

// A payload's report that it ran, as script text.
const ran = (tag: string) => `new Image().src='${beaconUrl}/ran/${tag}'`;
const attr = (value: string) => `"${value.replace(/&/g, "&amp;").replace(/"/g, "&quot;")}"`;
const missing = () => `${beaconUrl}/missing.png`;

const PAYLOADS: [string, () => string][] = [
  ["event handlers", () => `<img src="${missing()}" onerror=${attr(ran("onerror"))}><p onmouseover=${attr(ran("hover"))}>h</p>`],
  ["a script", () => `<script>${ran("script")}</script>`],
  ["a javascript: link", () => `<a href=${attr(`javascript:${ran("link")}`)}>go</a>`],
  ["a data: frame", () => `<iframe src=${attr(`data:text/html,<script>${ran("data")}</script>`)}></iframe>`],
  ["a srcdoc frame", () => `<iframe srcdoc=${attr(`<script>${ran("srcdoc")}</script>`)}></iframe>`],
  [
    "SVG set and animate of href",
    () =>
      `<svg width="40" height="20"><a><set attributeName="href" to=${attr(`javascript:${ran("set")}`)}></set>` +
      `<animate attributeName="href" values=${attr(`javascript:${ran("animate")}`)}></animate><text y="15">s</text></a></svg>`,
  ],
  ["a refresh", () => `<meta http-equiv="refresh" content="600; url=${beaconUrl}/ran/refresh">`],
  ["the library's attributes", () => `<div data-gjs-attributes=${attr(JSON.stringify({ onmouseover: ran("gjs-attributes") }))}>a</div>`],
  [
    "the library's components",
    () => `<div data-gjs-components=${attr(JSON.stringify([{ tagName: "script", content: ran("gjs-components") }]))}>c</div>`,
  ],
  ["the library's content", () => `<p data-gjs-type="text" data-gjs-content=${attr(`<img src="${missing()}" onerror="${ran("gjs-content")}">`)}></p>`],
  [
    "the library's name and icon",
    () =>
      `<div data-gjs-name=${attr(`<style>body{display:none}</style><meta http-equiv="refresh" content="0; url=${beaconUrl}/ran/name">`)}` +
      ` data-gjs-icon=${attr(`<img src="${beaconUrl}/ran/icon">`)}>n</div>`,
  ],
  ["markup written as text", () => `<p>&lt;img src="${missing()}" onerror="${ran("text")}"&gt;</p>`],
  ["heading text that reads as attributes", () => `<h2>Hi {onmouseover=${attr(ran("heading"))}}</h2>`],
];

// The home page with the payload inside the source-mapped element that is edited.
const pageWith = (payload: string) => `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title></head>
<body class="bg-white"><main>
<h1 id="c1" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<div id="c2" data-source-file="index.md" data-source-start="11" data-source-end="23">${payload}<p id="edit">Hello world.</p></div>
</main></body></html>`;

async function openEditor(html: string): Promise<{ page: Page; frame: Frame }> {
  await service.putSitePage("index.html", html);
  const { page } = await openNativeApp(await app.newContext(), app.url(), native);
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { page, frame: await canvasFrame(page, "#edit") };
}

// What a browser acts on in the open document, as text; one entry per part.
const liveParts = (page: Page) =>
  page.evaluate(() => {
    const found: string[] = [];
    const visit = (root: ParentNode) => {
      for (const element of Array.from(root.querySelectorAll("*"))) {
        if (element.localName === "script") found.push(`script ${element.textContent}`);
        for (const { name, value } of Array.from(element.attributes)) {
          const lower = name.toLowerCase();
          // An image's address loads a picture, whatever its scheme; a data attribute is no address.
          const picture = ["img", "source", "video", "audio"].includes(element.localName);
          const scheme = !picture && !lower.startsWith("data-") && /^(javascript|vbscript|data):/i.test(value.replace(/[\u0000-\u0020]/g, ""));
          if (lower.startsWith("on") || lower === "srcdoc" || scheme) found.push(`${name}=${value}`);
          if (element.localName === "meta" && lower === "http-equiv") found.push(`refresh ${element.getAttribute("content")}`);
        }
        if (element instanceof HTMLTemplateElement) visit(element.content);
      }
    };
    visit(document);
    return found.sort();
  });

// Opens `html` in a plain page (no editor, no policy), points at and clicks
// into everything, and answers what ran there and what it holds that would act.
async function runPlain(html: string): Promise<{ ran: string[]; live: string[] }> {
  const path = `/page/${served.size}`;
  served.set(path, html);
  const page = await (await app.newContext()).newPage();
  hits.length = 0;
  await page.goto(beaconUrl + path, { waitUntil: "load" });
  await page.evaluate(() => {
    for (const element of Array.from(document.querySelectorAll("*"))) {
      for (const type of ["mouseover", "mouseenter", "focus"]) element.dispatchEvent(new Event(type, { bubbles: true }));
    }
    document.querySelectorAll<HTMLAnchorElement>('a[href^="javascript:" i]').forEach((link) => link.click());
  });
  await page.waitForTimeout(500);
  const live = await liveParts(page);
  await page.context().close();
  return { ran: hits.filter((hit) => hit.startsWith("/ran/")).sort(), live };
}

// The Markdown rendered as the service's build renders a source.
async function renderedMarkdown(markdown: string): Promise<string> {
  await writeFile(join(site, "rendered.md"), markdown);
  await native.call("trigger_sync");
  await native.call("trigger_build");
  return (await service.sitePage("rendered/index.html")) ?? "";
}

const within = (parts: string[], allowed: string[]) => {
  const left = [...allowed];
  return parts.filter((part) => {
    const at = left.indexOf(part);
    if (at >= 0) left.splice(at, 1);
    return at < 0;
  });
};

describe("a hostile page opened, woken, edited and saved", { timeout: 240_000 }, () => {
  test.each(PAYLOADS)("%s: the saved page and its Markdown run nothing the page as loaded did not", async (_name, payload) => {
    const loaded = pageWith(payload());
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

    const asLoaded = await runPlain(loaded);
    const savedRun = await runPlain(saved);
    const rendered = await runPlain(await renderedMarkdown(markdown));
    expect(within(savedRun.ran, asLoaded.ran)).toEqual([]);
    expect(within(savedRun.live, asLoaded.live)).toEqual([]);
    expect(within(rendered.ran, asLoaded.ran)).toEqual([]);
    expect(within(rendered.live, asLoaded.live)).toEqual([]);
  });
});

describe("what comes into the editor from elsewhere", { timeout: 240_000 }, () => {
  test("a name and an icon from the page are text in the application's document", async () => {
    const named = `<div id="named" data-gjs-name=${attr(`<b>n</b><img src="${beaconUrl}/ran/name">`)} data-gjs-icon=${attr(`<img src="${beaconUrl}/ran/icon">`)}>named</div>`;
    const { page, frame } = await openEditor(pageWith(named));
    hits.length = 0;
    await frame.locator("#c2").hover();
    await frame.locator("#named").hover();
    await page.locator(".gjs-badge").first().waitFor({ state: "attached" });
    await frame.locator("#edit").hover();
    await frame.locator("#named").hover();
    expect(await page.evaluate(() => Array.from(document.querySelectorAll(".gjs-badge *"), (element) => element.localName))).toEqual([]);
    expect(hits.filter((hit) => hit.startsWith("/ran/"))).toEqual([]);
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
      update(`<p id="edit" onmouseover=${attr(ran("message"))}>Hello world.</p><a href=${attr(`javascript:${ran("message-link")}`)}>l</a>`),
    );
    const edit = frame.locator("#edit");
    await edit.waitFor();
    await edit.dblclick();
    await edit.press("End");
    await edit.pressSequentially("!");
    await frame.locator("#c1").click();
    const saved = await saveAndFetchHome(page, service, (html) => html.includes("Hello world.!</p>"));
    await page.context().close();
    expect(await runPlain(saved)).toEqual({ ran: [], live: [] });
  });
});
