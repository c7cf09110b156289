import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Frame, Page } from "playwright-core";
import { JSDOM } from "jsdom";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp } from "./support/native-page";
import { saveAndFetchHome } from "./support/saved-page";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";
import { appSuite } from "./support/suite";

const app = appSuite();
// Each case starts a native host and a service, signs in, syncs and loads the canvas.
vi.setConfig({ testTimeout: 180_000 });

const SOURCE = "# Welcome\n\nHello world.\n";

const MAIN = `<main id="top" class="p-8">
<h1 id="c1" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<p id="c2" data-source-file="index.md" data-source-start="11" data-source-end="23">Hello world.</p>
<p id="note">A note.</p>
</main>`;

const pageWith = (body: string) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Site</title><style>h1 { letter-spacing: 1px; }</style></head>
${body}
</html>`;

const SITE_PAGE = pageWith(`<body id="page" class="bg-white" data-theme="warm">\n${MAIN}\n</body>`);

let native: NativeHost;
let service: SiteService;

beforeEach(async () => {
  native = await startNativeHost();
  ({ service } = await signedInFolder(native, "save@example.com", { "index.md": SOURCE }));
});
afterEach(async () => {
  await native?.close();
});

async function openEditor(sitePage: string): Promise<{ page: Page; frame: Frame }> {
  await service.putSitePage("index.html", sitePage);
  const { page } = await openNativeApp(await app.newContext(), app.url(), native);
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { page, frame: await canvasFrame(page, "#c2") };
}

async function bold(page: Page, frame: Frame, id = "c2") {
  await frame.locator(`#${id}`).click();
  await frame.locator(`#${id}.gjs-selected`).waitFor();
  await page.getByRole("button", { name: "Bold" }).click();
  await expect.poll(() => weightOf(frame, id)).toBe("700");
}

const weightOf = (frame: Frame, id = "c2") => frame.locator(`#${id}`).evaluate((el) => getComputedStyle(el).fontWeight);

// Saves through the page cache and the sync, and answers the text the service then holds.
const saveAndFetch = (page: Page) => saveAndFetchHome(page, service, (html) => html.includes("#c2{font-weight:700;}"));

const count = (text: string, pattern: RegExp) => text.match(pattern)?.length ?? 0;

// The stored text holds one body, the page's own, with the edited content in it.
function expectOneBody(stored: string) {
  expect(count(stored, /<body[\s>]/gi)).toBe(1);
  expect(count(stored, /<\/body>/gi)).toBe(1);
  const doc = new JSDOM(stored).window.document;
  expect(Array.from(doc.body.children, (child) => child.id)).toEqual(["top"]);
  expect(doc.querySelector("main > p#c2")?.textContent).toBe("Hello world.");
  return doc;
}

describe("saved page", () => {
  test("is one document: the page's own head and body around the edited content, with none of the editor's styles", async () => {
    const { page, frame } = await openEditor(SITE_PAGE);
    await bold(page, frame);
    const stored = await saveAndFetch(page);
    const doc = expectOneBody(stored);
    expect(doc.documentElement.getAttribute("lang")).toBe("en");
    expect(doc.title).toBe("Site");
    expect(doc.body.id).toBe("page");
    expect(doc.body.className).toBe("bg-white");
    expect(doc.body.dataset.theme).toBe("warm");
    const css = Array.from(doc.querySelectorAll("style"), (style) => style.textContent).join("\n");
    expect(css).toMatch(/#c2\{[^}]*font-weight:700/);
    expect(css).toMatch(/h1\{[^}]*letter-spacing:1px/);
    expect(css).not.toContain("box-sizing");
    expect(css).not.toMatch(/body\s*\{\s*margin/);
    // Nor the canvas's own sheet.
    expect(css).not.toContain("image-frame");
    expect(css).not.toContain("tavio-inert");
  });

  test("of a page that holds a body inside its body is drawn and saved with one", async () => {
    const nested = pageWith(`<body class="bg-white"><body>\n${MAIN}\n</body></body>`);
    const { page, frame } = await openEditor(nested);
    expect(await frame.evaluate(() => Array.from(document.body.querySelectorAll("body *"), (el) => el.localName))).not.toContain("body");
    await bold(page, frame);
    const doc = expectOneBody(await saveAndFetch(page));
    expect(doc.body.className).toBe("bg-white");
  });
});

describe("a word typed into text that holds inline elements", () => {
  const INLINE = `<p id="c2" data-source-file="index.md" data-source-start="11" data-source-end="23">Hello <strong>bold</strong>, <em>italic</em>, <a href="https://x.org/">link</a> and <code>code</code>.</p>`;

  test("is saved as the element the page had plus the word, with none of the editor's own marks", async () => {
    const { page, frame } = await openEditor(SITE_PAGE.replace(/<p id="c2"[^\n]*<\/p>/, INLINE));
    const text = frame.locator("#c2");
    await text.dblclick();
    await text.press("End");
    await text.pressSequentially(" More");
    await frame.locator("#c1").click();
    const stored = await saveAndFetchHome(page, service, (html) => html.includes("</code>. More</p>"));
    expect(stored).toContain(INLINE.replace("</code>.</p>", "</code>. More</p>"));
    expect(stored).not.toContain("data-gjs");
    expect(stored).not.toContain("tavio-inert");
  });
});

describe("undo and redo keys", () => {
  test("undo and redo a style edit with the focus in the canvas, and leave text being edited to the browser", async () => {
    const { page, frame } = await openEditor(SITE_PAGE);
    // Elements without a source, so that no chunk of the source editor takes the focus.
    await bold(page, frame, "note");
    await frame.locator("#top").click({ position: { x: 3, y: 3 } });
    await frame.locator("#top.gjs-selected").waitFor();
    expect(await page.evaluate(() => document.activeElement?.localName)).toBe("iframe");
    for (const [keys, weight] of [
      ["Control+z", "400"],
      ["Control+Shift+z", "700"],
      ["Control+z", "400"],
      ["Control+Shift+z", "700"],
    ]) {
      await page.keyboard.press(keys);
      await expect.poll(() => weightOf(frame, "note")).toBe(weight);
    }
    expect(await frame.locator("#top.gjs-selected").count()).toBe(1);

    // Typing in place is undone by the browser, as a text edit, and the style stays.
    const note = frame.locator("#note");
    await note.dblclick();
    await note.press("End");
    await note.pressSequentially("!");
    expect(await note.textContent()).toBe("A note.!");
    await page.keyboard.press("Control+z");
    await expect.poll(() => note.textContent()).toBe("A note.");
    expect(await weightOf(frame, "note")).toBe("700");
  });
});
