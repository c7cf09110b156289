import { writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import type { NativeHost } from "./native-host";
import type { SiteService } from "./service";

// Hostile pages for the Visual Editor, the same for chromium and the real
// window, and what a plain browser page makes of a page: what runs there
// and what it holds that a browser would act on.

// Where a payload reports that it ran, and where the plain pages are served from.
export interface Beacon {
  url: string;
  // Every path asked for, in order.
  hits: string[];
  // The reports of payloads that ran among the hits.
  ran(): string[];
  // Serves `html` at a path of its own; answers its address.
  serve(html: string): string;
  close(): Promise<void>;
}

export async function startBeacon(): Promise<Beacon> {
  const served = new Map<string, string>();
  const hits: string[] = [];
  const server: Server = createServer((request, response) => {
    const url = request.url ?? "";
    hits.push(url);
    const page = served.get(url);
    if (page !== undefined) response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page);
    else response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const url = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  return {
    url,
    hits,
    ran: () => hits.filter((hit) => hit.startsWith("/ran/")).sort(),
    serve(html) {
      const path = `/page/${served.size}`;
      served.set(path, html);
      return url + path;
    },
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export const attr = (value: string) => `"${value.replace(/&/g, "&amp;").replace(/"/g, "&quot;")}"`;

// A payload's report that it ran, as script text.
export const ran = (beacon: string, tag: string) => `new Image().src='${beacon}/ran/${tag}'`;
const missing = (beacon: string) => `${beacon}/missing.png`;

// The payloads, each the markup that reports to the beacon at its address when it runs.
export const PAYLOADS: [string, (beacon: string) => string][] = [
  ["event handlers", (b) => `<img src="${missing(b)}" onerror=${attr(ran(b, "onerror"))}><p onmouseover=${attr(ran(b, "hover"))}>h</p>`],
  ["a script", (b) => `<script>${ran(b, "script")}</script>`],
  ["a javascript: link", (b) => `<a href=${attr(`javascript:${ran(b, "link")}`)}>go</a>`],
  ["a data: frame", (b) => `<iframe src=${attr(`data:text/html,<script>${ran(b, "data")}</script>`)}></iframe>`],
  ["a srcdoc frame", (b) => `<iframe srcdoc=${attr(`<script>${ran(b, "srcdoc")}</script>`)}></iframe>`],
  [
    "SVG set and animate of href",
    (b) =>
      `<svg width="40" height="20"><a><set attributeName="href" to=${attr(`javascript:${ran(b, "set")}`)}></set>` +
      `<animate attributeName="href" values=${attr(`javascript:${ran(b, "animate")}`)}></animate><text y="15">s</text></a></svg>`,
  ],
  ["a refresh", (b) => `<meta http-equiv="refresh" content="600; url=${b}/ran/refresh">`],
  ["the library's attributes", (b) => `<div data-gjs-attributes=${attr(JSON.stringify({ onmouseover: ran(b, "gjs-attributes") }))}>a</div>`],
  [
    "the library's components",
    (b) => `<div data-gjs-components=${attr(JSON.stringify([{ tagName: "script", content: ran(b, "gjs-components") }]))}>c</div>`,
  ],
  [
    "the library's content",
    (b) => `<p data-gjs-type="text" data-gjs-content=${attr(`<img src="${missing(b)}" onerror="${ran(b, "gjs-content")}">`)}></p>`,
  ],
  [
    "the library's name and icon",
    (b) =>
      `<div data-gjs-name=${attr(`<style>body{display:none}</style><meta http-equiv="refresh" content="0; url=${b}/ran/name">`)}` +
      ` data-gjs-icon=${attr(`<img src="${b}/ran/icon">`)}>n</div>`,
  ],
  ["markup written as text", (b) => `<p>&lt;img src="${missing(b)}" onerror="${ran(b, "text")}"&gt;</p>`],
  ["heading text that reads as attributes", (b) => `<h2>Hi {onmouseover=${attr(ran(b, "heading"))}}</h2>`],
];

// The Markdown source of a payload's page.
export const PAYLOAD_SOURCE = "# Welcome\n\nHello world.\n";

// The page of `source` (a page's Markdown file) with the payload inside
// the source-mapped element that is edited, whose text is "Hello world.".
export const pageWith = (payload: string, source = "index.md") => `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title></head>
<body class="bg-white"><main>
<h1 id="c1" data-source-file="${source}" data-source-start="0" data-source-end="9">Welcome</h1>
<div id="c2" data-source-file="${source}" data-source-start="11" data-source-end="23">${payload}<p id="edit">Hello world.</p></div>
</main></body></html>`;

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
export async function runPlain(context: BrowserContext, beacon: Beacon, html: string): Promise<{ ran: string[]; live: string[] }> {
  const address = beacon.serve(html);
  const page = await context.newPage();
  beacon.hits.length = 0;
  await page.goto(address, { waitUntil: "load" });
  await page.evaluate(() => {
    for (const element of Array.from(document.querySelectorAll("*"))) {
      for (const type of ["mouseover", "mouseenter", "focus"]) element.dispatchEvent(new Event(type, { bubbles: true }));
    }
    document.querySelectorAll<HTMLAnchorElement>('a[href^="javascript:" i]').forEach((link) => link.click());
  });
  await page.waitForTimeout(500);
  const live = await liveParts(page);
  await context.close();
  return { ran: beacon.ran(), live };
}

// The parts that are not among those allowed, each allowed part counted once.
export const beyond = (parts: string[], allowed: string[]) => {
  const left = [...allowed];
  return parts.filter((part) => {
    const at = left.indexOf(part);
    if (at >= 0) left.splice(at, 1);
    return at < 0;
  });
};

// The Markdown rendered as the service's build renders a source.
export async function renderedMarkdown(native: NativeHost, service: SiteService, site: string, markdown: string): Promise<string> {
  await writeFile(join(site, "rendered.md"), markdown);
  await native.call("trigger_sync");
  await native.call("trigger_build");
  return (await service.sitePage("rendered/index.html")) ?? "";
}
