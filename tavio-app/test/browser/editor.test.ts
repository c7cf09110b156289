import { describe, expect, test } from "vitest";
import type { Frame, Page } from "playwright-core";
import { canvasFrame } from "./support/canvas";
import { fail, ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { lightness, overlaps } from "./support/pixels";
import { appSuite } from "./support/suite";

const app = appSuite();

const SOURCE = "# Welcome\n\nHello **world** from the source.\n\nSecond paragraph.\n";

// A generated page as the service builds it: elements carry their source range.
const sitePage = (marker = "") => `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title>
<script>
  tailwind.config = { theme: { extend: { colors: { brand: '#ff0000' } } }, plugins: [function () { window.__pageRan = 1 }] }
</script>
<style>.lead{letter-spacing:1px}</style>
</head>
<body class="bg-white">
<main id="top" style="padding-top:96px">
<h1 id="c1" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<p id="c2" class="lead" data-source-file="index.md" data-source-start="11" data-source-end="43">Hello <strong>world</strong> from the source.</p>
<p id="c3" data-source-file="index.md" data-source-start="45" data-source-end="62">Second paragraph.</p>
<a id="out" href="https://example.test/away">away</a>
${marker}
</main>
</body></html>`;

const HOSTILE = `<img id="bad" src="x.png" onerror="window.parent.__pageRan = 2"><script>window.parent.__pageRan = 3</script>`;

const structure = {
  version: 1,
  globalInstructions: null,
  folders: {},
  files: {},
  ignorePatterns: [],
};

const editorReplies = (overrides: Record<string, Reply> = {}): Record<string, Reply> => ({
  ...signedInReplies,
  get_manifest: ok([{ path: "index.md" }, { path: "blog/index.md" }, { path: "blog/post.md" }]),
  get_site_page: ok(sitePage()),
  read_local_source_file: ok(SOURCE),
  sync_project_structure: ok(structure),
  get_project_structure: ok(structure),
  cache_site_page: ok(null),
  trigger_sync: ok(null),
  ignore_file: ok(null),
  unignore_file: ok(null),
  set_folder_instructions: ok(null),
  set_file_instructions: ok(null),
  ...overrides,
});

async function openEditor(
  overrides: Record<string, Reply> = {},
  options: { width?: number; height?: number; colorScheme?: "light" | "dark" } = {},
) {
  const opened = await app.open(editorReplies(overrides), { colorScheme: options.colorScheme });
  opened.page.on("pageerror", (error) => opened.console.push("pageerror: " + error.message));
  if (options.width) await opened.page.setViewportSize({ width: options.width, height: options.height ?? 768 });
  await opened.page.locator('nav button[title="Visual Editor"]').click();
  await opened.page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return opened;
}

// Selects the third paragraph: the source shows it with the caret at its end.
async function selectThirdParagraph(page: Page, frame: Frame) {
  await frame.locator("#c3").click();
  const area = page.getByTestId("source-text");
  await expect.poll(() => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(62);
  return area;
}

// A text edit in the canvas: a double click into the element, text typed at
// its end, and a click on another element, which takes the text in.
async function textEdit(frame: Frame, at: string, text: string, away: string) {
  const element = frame.locator(at);
  await element.dblclick();
  await element.press("End");
  await element.pressSequentially(text);
  await frame.locator(away).click();
}

async function save(page: Page) {
  await page.getByRole("button", { name: "Save Changes" }).click();
  await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
}

// The home page with a class on its heading.
const headingPage = (classes: string) => sitePage().replace('<h1 id="c1"', `<h1 id="c1" class="${classes}"`);

const fontSize = (page: Page) =>
  page.getByTestId("style-toolbar").getByRole("group", { name: "Font size" }).getByTestId("stepper-value").textContent();

describe("visual editor", () => {
  test("loads the home page into the canvas, and nothing of the page runs there", async () => {
    const { page, shell } = await openEditor({ get_site_page: ok(sitePage(HOSTILE)) });
    const frame = await canvasFrame(page, "#c2");
    expect(await shell.calls("get_site_page")).toEqual([{ cmd: "get_site_page", args: { path: "index.html" } }]);
    expect(await frame.locator("#c1").textContent()).toBe("Welcome");
    expect(await frame.evaluate(() => document.body.className)).toContain("bg-white");
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => (window as any).__pageRan)).toBeUndefined();
    expect(await frame.evaluate(() => (window as any).__pageRan)).toBeUndefined();
    expect(await frame.locator("script:not([data-tailwind-compiler])").count()).toBe(0);
    expect(await frame.locator("#bad").getAttribute("onerror")).toBeNull();
    await screenshot(page, "editor-light");
  });

  test("a click selects the nearest source-mapped element and opens its chunk", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c2 strong").click({ timeout: 10_000 });
    const area = page.getByTestId("source-text");
    await expect.poll(() => area.inputValue()).toBe(SOURCE);
    await expect.poll(() => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(43);
    expect(await page.getByTestId("chunk-count").textContent()).toBe("3 Chunks");
  });

  test("typing in the source updates the canvas element", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    const area = await selectThirdParagraph(page, frame);
    await area.press("End");
    await area.type(" *More*");
    await expect.poll(() => frame.locator("#c3 > p > em").textContent()).toBe("More");
    expect(await frame.locator("#c3").textContent()).toBe("Second paragraph. More");
    await page.getByText("Unsaved Edits").waitFor();
  });

  test.each([
    ["a heading of text alone", "#c1", "Welcome!"],
    ["a paragraph with marked-up words", "#c2", "Hello **world** from the source.!"],
  ])("a text edit in the canvas reaches the source: %s", async (_, element, markdown) => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    await frame.locator(element).click();
    const area = page.getByTestId("source-text");
    await expect.poll(() => area.inputValue()).toBe(SOURCE);
    await textEdit(frame, element, "!", "#c3");
    await expect.poll(() => area.inputValue()).toContain(`${markdown}\n`);
  });

  // An image whose address did not load is drawn with a stand-in picture.
  test.each([
    ["typed in the source", "source"],
    ["typed in the canvas", "canvas"],
  ] as const)("an image that did not load keeps its own address in the chunk's Markdown: %s", async (_, where) => {
    const chunk = "[link](https://x.org/) ![alt](/logo-64.png)";
    const source = `${SOURCE}\n${chunk}\n`;
    const start = source.indexOf(chunk);
    const element = `<p id="c4" data-source-file="index.md" data-source-start="${start}" data-source-end="${start + chunk.length}"><a href="https://x.org/">link</a> <img src="/logo-64.png" alt="alt"></p>`;
    const { page } = await openEditor({
      get_site_page: ok(sitePage(element)),
      read_local_source_file: ok(source),
    });
    const frame = await canvasFrame(page, "#c4");
    const area = page.getByTestId("source-text");
    const image = frame.locator("#c4 img");
    await image.click();
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.src.startsWith("data:"))).toBe(true);
    if (where === "source") {
      await expect.poll(() => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(start + chunk.length);
      await area.type(" x");
    } else {
      await frame.locator("#c4 a").dblclick();
      await page.keyboard.press("End");
      await page.keyboard.type(" x");
    }
    await expect.poll(() => area.inputValue()).toContain(" x");
    await frame.locator("#c1").click();
    await image.click();
    await page.waitForTimeout(300);
    const markdown = await area.inputValue();
    expect(markdown).toContain("![alt](/logo-64.png)");
    expect(markdown).not.toContain("data:");
  });

  // The source follows the selection a moment later; it must not take the
  // keys of a user already typing into the canvas.
  test("typing at once after a double click stays in the canvas", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    const element = frame.locator("#c3");
    await element.dblclick();
    // Keys go where the focus is, as a user's do.
    await page.keyboard.press("End");
    await page.keyboard.type("ab");
    await page.waitForTimeout(200);
    expect(await frame.evaluate(() => document.activeElement?.id)).toBe("c3");
    await page.keyboard.type("cd");
    await frame.locator("#c1").click();
    expect(await element.textContent()).toBe("Second paragraph.abcd");
    const area = page.getByTestId("source-text");
    await expect.poll(() => area.inputValue()).toBe(SOURCE.replace("Second paragraph.", "Second paragraph.abcd"));
  });

  test("Save stores every dirty page, then asks for a sync", async () => {
    const { page, shell } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    const area = await selectThirdParagraph(page, frame);
    await area.type("!");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await expect.poll(() => shell.count("trigger_sync")).toBe(1);
    const [save] = await shell.calls("cache_site_page");
    expect(save.args.path).toBe("index.html");
    const html = String(save.args.html);
    expect(html).toMatch(/^<!doctype html>\n<html>/);
    expect(html).toContain("Second paragraph.!");
    expect(html).toContain("tailwind.config");
    expect(html).toContain('<body class="bg-white">');
    const calls = (await shell.calls()).map((c) => c.cmd).filter((c) => c === "cache_site_page" || c === "trigger_sync");
    expect(calls).toEqual(["cache_site_page", "trigger_sync"]);
    await page.getByRole("button", { name: "Save Changes" }).waitFor({ state: "detached" });
  });

  test("a failed store keeps the page unsaved and asks for no sync", async () => {
    const { page, shell } = await openEditor({ cache_site_page: fail("Internal error: Failed to cache site page index.html: disk full") });
    const frame = await canvasFrame(page, "#c2");
    const area = await selectThirdParagraph(page, frame);
    await area.type("!");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await expect.poll(() => shell.count("cache_site_page")).toBe(1);
    expect(await page.getByRole("alert").textContent()).toBe(
      "Failed to cache HTML pages: index.html: Internal error: Failed to cache site page index.html: disk full",
    );
    expect(await shell.count("trigger_sync")).toBe(0);
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(1);
  });

  // Two editors and six edits: a loaded machine needs minutes.
  test("edits saved at once or one save at a time store the same page", { timeout: 180_000 }, async () => {
    const edits = [
      { at: "#c3", text: "!", away: "#c1" },
      { at: "#c1", text: "?", away: "#c3" },
      { at: "#c3", text: "?", away: "#c1" },
    ];
    const saved = async (saveEach: boolean) => {
      const { page, shell } = await openEditor();
      const frame = await canvasFrame(page, "#c2");
      for (const edit of edits) {
        await textEdit(frame, edit.at, edit.text, edit.away);
        await page.getByRole("button", { name: "Save Changes" }).waitFor();
        if (saveEach) {
          await save(page);
          // The native side answers a page a save stored as it was stored.
          const [stored] = (await shell.calls("cache_site_page")).slice(-1);
          await shell.reply("get_site_page", ok(stored.args.html));
        }
      }
      if (!saveEach) await save(page);
      const stores = await shell.calls("cache_site_page");
      await page.context().close();
      return stores.map((store) => String(store.args.html)).at(-1);
    };
    const atOnce = await saved(false);
    expect(atOnce).toContain('<p id="c3" data-source-file="index.md" data-source-start="45" data-source-end="62">Second paragraph.!?</p>');
    expect(atOnce).toContain(">Welcome?</h1>");
    expect(await saved(true)).toBe(atOnce);
  });

  test("a click or a text opened and left unchanged leaves nothing to save; a page only viewed is not stored", async () => {
    const { page, shell } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c2").click();
    await frame.locator("#c3").dblclick();
    await frame.locator("#c1").click();
    await page.waitForTimeout(300);
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(0);

    await textEdit(frame, "#c3", "!", "#c1");
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    await page.locator('[role=treeitem][data-path="blog"]').click();
    const blog = await canvasFrame(page, "#c2");
    await blog.locator("#c2").click();
    await save(page);
    const stores = await shell.calls("cache_site_page");
    expect(stores.map((store) => store.args.path)).toEqual(["index.html"]);
    expect(String(stores[0].args.html)).toContain("Second paragraph.!</p>");
  });

  test("Reload drops the edits", async () => {
    const { page, shell } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    const area = await selectThirdParagraph(page, frame);
    await area.type("!");
    await page.getByRole("button", { name: "Save Changes" }).waitFor();
    await page.getByRole("button", { name: "Reload" }).click();
    const fresh = await canvasFrame(page, "#c2");
    expect(await fresh.locator("#c3").textContent()).toBe("Second paragraph.");
    await expect.poll(() => shell.count("get_manifest")).toBe(2);
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(0);
  });

  test("choosing a folder loads its page; a missing page shows the error", async () => {
    const { page, shell } = await openEditor();
    await canvasFrame(page, "#c2");
    await shell.reply("get_site_page", fail("Server error: Request failed: 404 Not Found - no page"));
    await page.locator('[role=treeitem][data-path="blog"]').click();
    await page.getByText("No page for this folder").waitFor();
    const calls = await shell.calls("get_site_page");
    expect(calls.at(-1)?.args).toEqual({ path: "blog/index.html" });
  });

  test("zoom stops at 25 and 200", async () => {
    const { page } = await openEditor();
    await canvasFrame(page, "#c2");
    const out = page.getByRole("button", { name: "Zoom out" });
    for (let i = 0; i < 8; i++) await out.click();
    expect(await page.getByTestId("zoom-value").textContent()).toBe("25%");
    expect(await out.isDisabled()).toBe(true);
    const zoomIn = page.getByRole("button", { name: "Zoom in" });
    for (let i = 0; i < 18; i++) await zoomIn.click();
    expect(await page.getByTestId("zoom-value").textContent()).toBe("200%");
    expect(await zoomIn.isDisabled()).toBe(true);
    // Twenty-six clicks, each waiting for the canvas to settle: slow on a loaded machine.
  }, 120_000);

  test.each([
    [1023, 0],
    [1024, 2],
  ])("a window %i px wide opens %i side panels", async (width, open) => {
    const { page } = await openEditor({}, { width });
    await page.getByTestId("page-canvas").waitFor();
    const panels = (await page.getByTestId("left-panel").count()) + (await page.getByTestId("right-panel").count());
    expect(panels).toBe(open);
  });

  test("the instructions dialog stores the home page's text, and a hide toggle ignores a file", async () => {
    const { page, shell } = await openEditor();
    await canvasFrame(page, "#c2");
    await page.locator('[role=treeitem]', { hasText: "Homepage" }).getByTitle("Add instructions").click();
    await page.getByRole("heading", { name: "Instructions for Homepage" }).waitFor();
    await page.locator('[role=dialog] textarea').fill("Warm colours");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await shell.calls("set_folder_instructions")).toEqual([
      { cmd: "set_folder_instructions", args: { path: "/", instructions: "Warm colours" } },
    ]);
    await page.locator('[role=treeitem][data-path="index.md"]').getByTitle("Hide file").click({ force: true });
    await expect.poll(() => shell.calls("ignore_file")).toEqual([{ cmd: "ignore_file", args: { path: "index.md" } }]);
    expect(await shell.count("sync_project_structure")).toBeGreaterThanOrEqual(3);
  });

  test("screenshot of the editor, dark", async () => {
    const { page } = await openEditor({}, { colorScheme: "dark" });
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c2").click();
    await page.getByTestId("source-text").waitFor();
    await screenshot(page, "editor-dark");
  });

  test("typing at a normal pace at the end of the heading keeps the caret where the user types", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c1").click();
    const area = page.getByTestId("source-text");
    await expect.poll(() => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(9);
    await area.pressSequentially(" extra words", { delay: 60 });
    await expect.poll(() => frame.locator("#c1").textContent()).toBe("Welcome extra words");
    expect(await area.inputValue()).toBe(SOURCE.replace("# Welcome", "# Welcome extra words"));
    expect(await area.evaluate((el: HTMLTextAreaElement) => [el.selectionStart, el.selectionEnd])).toEqual([21, 21]);
  });

  test.each([
    ["the home page", (page: Page) => page.waitForTimeout(0)],
    ["a folder's page", (page: Page) => page.locator('[role=treeitem][data-path="blog"]').click()],
  ])("without %s the message is drawn over the canvas", async (_, choose) => {
    const { page, shell } = await openEditor({ get_site_page: fail("Server error: Request failed: 404 Not Found - no page") });
    await shell.reply("get_site_page", fail("Server error: Request failed: 404 Not Found - no page"));
    await choose(page);
    await page.getByText("No page for this folder").waitFor();
    const onTop = () =>
      page.evaluate(() => {
        const box = document.querySelector('[data-testid="page-canvas"]')!.getBoundingClientRect();
        const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        return top?.closest('[data-testid="canvas-message"]') !== null;
      });
    await expect.poll(onTop).toBe(true);
  });

  test("a white page is drawn white: nothing of the window's grain lies over the canvas", async () => {
    const { page } = await openEditor();
    await canvasFrame(page, "#c2");
    const frame = (await page.locator("iframe.gjs-frame").boundingBox())!;
    // Below the page's last line nothing but the white body is painted.
    const blank = { x: frame.x + 20, y: frame.y + frame.height - 160, width: frame.width - 40, height: 120 };
    await expect.poll(async () => (await lightness(page, blank)).min).toBe(255);
  });

  test("the style toolbar closes when its element's page is no longer shown", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c3").click();
    await page.getByTestId("style-toolbar").waitFor();
    await page.locator('[role=treeitem][data-path="blog"]').click();
    await page.getByTestId("style-toolbar").waitFor({ state: "detached" });
    await frame.locator("#c3").click();
    await page.getByTestId("style-toolbar").waitFor();
  });

  test.each([
    // A style sheet arrives in the canvas after the heading was selected
    // (as the compiler's output or a font's sheet does): unlayered, it
    // outranks the page's utilities.
    {
      name: "a style sheet arrives after the selection",
      classes: "text-3xl",
      width: 1024,
      before: 30,
      after: 20,
      bold: false,
      change: (_page: Page, frame: Frame) =>
        frame.evaluate(() => {
          const sheet = document.createElement("style");
          sheet.textContent = "h1 { font-size: 20px }";
          document.head.append(sheet);
        }),
    },
    // A narrower frame matches another size of the heading.
    {
      name: "the device changes",
      classes: "text-[48px] max-md:text-[40px] font-bold",
      width: 1600,
      before: 48,
      after: 40,
      bold: true,
      change: (page: Page) => page.getByRole("button", { name: "Mobile view" }).click(),
    },
  ])("the toolbar reads the element's values again when $name", async ({ classes, width, before, after, bold, change }) => {
    const { page } = await openEditor({ get_site_page: ok(headingPage(classes)) }, { width, height: 1000 });
    const frame = await canvasFrame(page, "#c2");
    await frame.locator("#c1").click();
    await expect.poll(() => fontSize(page)).toBe(String(before));
    await change(page, frame);
    await expect.poll(() => fontSize(page)).toBe(String(after));
    const boldButton = page.getByRole("button", { name: "Bold" });
    expect(await boldButton.getAttribute("aria-pressed")).toBe(String(bold));
    await boldButton.click();
    await expect
      .poll(() => frame.locator("#c1").evaluate((el) => getComputedStyle(el).fontWeight))
      .toBe(bold ? "400" : "700");
  });

  test("the text bar of an element being edited shows an icon and a title on every button, clear of the element's name bar", async () => {
    const note = `<p id="note" style="width:160px">A short note</p>`;
    const { page } = await openEditor({ get_site_page: ok(sitePage(note)) });
    const frame = await canvasFrame(page, "#note");
    await frame.locator("#note").dblclick();
    const bar = page.locator(".gjs-rte-toolbar");
    await bar.waitFor();
    const buttons = bar.locator(".gjs-rte-action");
    expect(await buttons.count()).toBeGreaterThan(0);
    for (const button of await buttons.all()) {
      expect(await button.getAttribute("title")).toBeTruthy();
      const icon = await button.locator("svg").boundingBox();
      expect(icon && icon.width > 8 && icon.height > 8).toBe(true);
    }
    const nameBar = (await frame.locator("[data-overlay-ui]").boundingBox())!;
    await expect.poll(async () => overlaps((await bar.boundingBox())!, nameBar)).toBe(false);
  });

  // The page as a whole takes no text selection, as the library wants of the
  // elements it lets the user drag; the text being edited takes one.
  test("a drag across the text being edited selects its text and moves no element", async () => {
    const { page } = await openEditor();
    const frame = await canvasFrame(page, "#c2");
    const element = frame.locator("#c2");
    await element.dblclick();
    await expect.poll(() => element.getAttribute("contenteditable")).toBe("true");
    await frame.evaluate(() => {
      (window as Window & { __drags?: number }).__drags = 0;
      document.addEventListener("dragstart", () => (window as Window & { __drags?: number }).__drags!++, true);
    });
    const box = (await element.boundingBox())!;
    await page.mouse.move(box.x + 4, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    await page.mouse.move(box.x + box.width - 4, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const selected = await frame.evaluate(() => getSelection()?.toString() ?? "");
    expect(selected.length).toBeGreaterThan(5);
    expect("Hello world from the source.").toContain(selected);
    expect(await frame.evaluate(() => (window as Window & { __drags?: number }).__drags)).toBe(0);
  });
});
