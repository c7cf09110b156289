import { describe, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

// The canvas draws a page as its parsed markup and builds the editor's
// components only for the parts the user points into or the editor asks for.
// These cases act in parts of a page nothing has pointed into yet.

const app = appSuite();

const SOURCE = "# Welcome\n\nHello world.\n\nSecond paragraph.\n\nA wrapped **bold** one.\n";

const rows = Array.from({ length: 30 }, (_, n) => `<li id="r${n}" class="row">Row ${n} &amp; more&nbsp;text</li>`);

// Written as a browser writes parsed markup, with what the library would write
// its own way: a comment, entities, a void element, white space between tags.
const FAR = `<section id="far" class="far">
<!-- kept as written -->
<h2 id="far-title">Far away</h2>
<ul id="rows" class="pl-8">
${rows.join("\n")}
</ul>
<p id="far-note">A <em>marked</em> note<br>on two lines.</p>
<img id="far-img" src="x.png" alt="">
</section>`;

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title>
<style>.far{letter-spacing:1px}#far-note{color:rgb(1, 2, 3)}</style>
</head>
<body class="bg-white">
<main id="top">
<h1 id="c1" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<p id="c2" class="lead" data-source-file="index.md" data-source-start="11" data-source-end="23">Hello world.</p>
<p id="c3" data-source-file="index.md" data-source-start="25" data-source-end="42">Second paragraph.</p>
<div id="c4" data-source-file="index.md" data-source-start="44" data-source-end="67"><p>A wrapped <strong>bold</strong> one.</p></div>
<ul id="list" class="pl-8"><li class="item" data-n="1">One</li><li class="item" data-n="2">Two</li></ul>
${FAR}
</main>
</body></html>`;

// Short enough for the first press to wake the whole of its main element.
const SHORT_PAGE = PAGE.replace(FAR, "");

const structure = { version: 1, globalInstructions: null, folders: {}, files: {}, ignorePatterns: [] };

const replies: Record<string, Reply> = {
  ...signedInReplies,
  get_manifest: ok([{ path: "index.md" }]),
  get_site_page: ok(PAGE),
  read_local_source_file: ok(SOURCE),
  sync_project_structure: ok(structure),
  get_project_structure: ok(structure),
  cache_site_page: ok(null),
  trigger_sync: ok(null),
};

async function openEditor(page = PAGE, colorScheme: "light" | "dark" = "light") {
  const opened = await app.open({ ...replies, get_site_page: ok(page) }, { colorScheme, storedTheme: colorScheme });
  await opened.page.locator('nav button[title="Visual Editor"]').click();
  await opened.page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { ...opened, frame: await canvasFrame(opened.page, "#c4") };
}

async function savedPage(page: Page, shell: Awaited<ReturnType<typeof openEditor>>["shell"]): Promise<string> {
  await page.getByRole("button", { name: "Save Changes" }).click();
  await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
  const stores = await shell.calls("cache_site_page");
  return String(stores.at(-1)?.args.html);
}

// The editor's keys for undo and redo, pressed in the application's window.
async function press(page: Page, keys: string) {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press(keys);
}

const label = (frame: Frame) => frame.locator('[data-overlay-ui] [data-testid="selection-label"]');
// The label shown now, without waiting for one to come.
const shownLabel = async (frame: Frame) => (await label(frame).allTextContents()).join(" ");
const bodyOf = (html: string) => html.slice(html.indexOf("<body"), html.indexOf("</body>"));

// A double click where the pointer lands, with no move before it that could
// wake what it comes over. Its first click selects what it lands on, as a
// hand sees before the second.
async function doubleClickAt(page: Page, frame: Frame, selector: string, selects: string) {
  const box = (await frame.locator(selector).boundingBox())!;
  const at = { x: box.x + box.width - 4, y: box.y + box.height / 2, button: "left" as const };
  const cdp = await page.context().newCDPSession(page);
  for (const clickCount of [1, 2]) {
    await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", clickCount, ...at });
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", clickCount, ...at });
    if (clickCount === 1) await expect.poll(() => shownLabel(frame)).toBe(selects);
  }
  await cdp.detach();
}

// Text typed at the end of an element, taken in by a click on the heading.
async function textEdit(frame: Frame, selector: string, text: string) {
  await frame.locator(selector).dblclick();
  await frame.locator(selector).press("End");
  await frame.locator(selector).pressSequentially(text);
  await frame.locator("#c1").click();
}

const rowOrder = (frame: Frame) =>
  frame.evaluate(() => Array.from(document.querySelectorAll("#rows > li"), (row) => row.id).join(" "));

describe("parts of a page not pointed into yet", () => {
  test("are saved exactly as they were loaded, beside an edited part that saves its edit", async () => {
    const { page, shell, frame } = await openEditor();
    await textEdit(frame, "#c3", "!");
    const html = await savedPage(page, shell);
    expect(html).toContain(FAR);
    expect(html).toContain(">Second paragraph.!</p>");
    // The page's rules for what those parts hold stay in the page.
    expect(html).toMatch(/\.far\{letter-spacing:1px;?\}/);
    expect(html).toMatch(/#far-note\{color:rgb\(1, 2, 3\);?\}/);
  });

  test.each([
    ["a paragraph that is its block", PAGE, "#c3", "P", "Second paragraph.", "light", false],
    ["a paragraph with a class of its own", PAGE, "#c2", "P", "Hello world.", "dark", false],
    ["a paragraph inside its block", PAGE, "#c4 p", "DIV", "<strong>bold</strong> one.", "dark", false],
    ["a paragraph of a page short enough to wake whole", SHORT_PAGE, "#c3", "P", "Second paragraph.", "dark", false],
    ["a paragraph inside its block, on a short page", SHORT_PAGE, "#c4 p", "DIV", "<strong>bold</strong> one.", "light", false],
    ["a paragraph already woken by a click", SHORT_PAGE, "#c3", "P", "Second paragraph.", "light", true],
  ] as const)("%s takes the words typed after one double-click, and the rest of the page is saved as it was", async (name, loaded, target, selects, end, theme, clickedFirst) => {
    const { page, shell, frame } = await openEditor(loaded, theme);
    if (clickedFirst) {
      await frame.locator(target).click();
      await expect.poll(() => shownLabel(frame)).toBe(selects);
    }
    await doubleClickAt(page, frame, target, selects);
    await page.keyboard.press("End");
    await page.keyboard.type(" And more");
    await expect.poll(() => frame.locator(target).textContent()).toMatch(/ And more$/);
    await screenshot(page, `editor-double-click-${name.replace(/[^a-z]+/g, "-")}-${theme}`);
    await frame.locator("#c1").click();
    const saved = await savedPage(page, shell);
    expect(bodyOf(saved)).toBe(bodyOf(loaded.replace(`${end}</p>`, `${end} And more</p>`)));
  });

  test("a small part woken whole under the pointer, and left unedited, is saved as it was", async () => {
    const { page, shell, frame } = await openEditor(SHORT_PAGE);
    // The list's own padding, left of its items: the list wakes with its items.
    await frame.locator("#list").hover({ position: { x: 4, y: 4 } });
    await expect.poll(() => frame.locator("#list li").first().getAttribute("data-gjs-type")).not.toBeNull();
    await textEdit(frame, "#c3", " And more");
    const saved = await savedPage(page, shell);
    expect(bodyOf(saved)).toBe(bodyOf(SHORT_PAGE.replace("Second paragraph.</p>", "Second paragraph. And more</p>")));
  });

  test("are hovered, selected and styled where the pointer goes, and the edit is undone", async () => {
    const { page, shell, frame } = await openEditor();
    await frame.locator("#r20").hover();
    const hover = frame.locator(".custom-hover-box");
    await hover.waitFor();
    expect(await hover.boundingBox()).toEqual(await frame.locator("#r20").boundingBox());

    await frame.locator("#r20").click();
    await expect.poll(() => label(frame).textContent()).toBe("LI");
    await page.getByRole("button", { name: "Bold" }).click();
    const weight = () => frame.locator("#r20").evaluate((row) => getComputedStyle(row).fontWeight);
    await expect.poll(weight).toBe("700");

    await press(page, "Control+z");
    await expect.poll(weight).toBe("400");
    await press(page, "Control+Shift+z");
    await expect.poll(weight).toBe("700");
    const html = await savedPage(page, shell);
    expect(html).toMatch(/#r20\{font-weight:700;?\}/);
    expect(html).toContain(rows[19]);
    expect(html).toContain(rows[21]);
  });

  test("a deleted element comes back in its place on undo, after parts beside it were woken", async () => {
    const { page, frame } = await openEditor();
    const before = await rowOrder(frame);
    await frame.locator("#r10").click();
    await frame.locator('[data-overlay-ui] button[title="Delete"]').click();
    await expect.poll(() => frame.locator("#r10").count()).toBe(0);
    // Pointing at rows before and after it splits the rest of the list around them.
    for (const row of ["#r3", "#r7", "#r15"]) await frame.locator(row).hover();
    await press(page, "Control+z");
    await expect.poll(() => rowOrder(frame)).toBe(before);
  });

  test("a copy of an element whose children were never pointed into holds copies of them, drawn and saved after it", async () => {
    const { page, shell, frame } = await openEditor();
    // The list's own padding, left of its rows.
    await frame.locator("#rows").click({ position: { x: 4, y: 4 } });
    await expect.poll(() => label(frame).textContent()).toBe("UL");
    await frame.locator('[data-overlay-ui] button[title="Duplicate"]').click();
    await expect.poll(() => frame.locator("#rows + ul > li").count()).toBe(rows.length);
    expect(await frame.locator("#rows > li").count()).toBe(rows.length);
    const html = await savedPage(page, shell);
    expect(html.split(rows[29]).length - 1).toBe(2);
    expect(html).toContain(FAR.slice(FAR.indexOf('<p id="far-note">')));
  });

  test("a source file's chunks come from the drawn page, and the caret in a chunk selects and edits its element", async () => {
    const { page, frame } = await openEditor();
    await page.locator('[role=treeitem][data-path="index.md"]').click();
    const area = page.getByTestId("source-text");
    await expect.poll(() => area.inputValue()).toBe(SOURCE);
    expect(await page.getByTestId("chunk-count").textContent()).toBe("4 Chunks");

    // Into "Second paragraph." without touching the canvas.
    await area.evaluate((element: HTMLTextAreaElement) => {
      element.focus();
      element.setSelectionRange(41, 41);
    });
    await area.press("ArrowRight");
    await expect.poll(() => label(frame).textContent()).toBe("P");
    await area.type("?");
    await expect.poll(() => frame.locator("#c3").textContent()).toBe("Second paragraph.?");
  });
});
