import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Frame, Page } from "playwright-core";
import { JSDOM } from "jsdom";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { canvasFrame } from "./support/canvas";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativeApp } from "./support/native-page";
import { distFolder, screenshot } from "./support/page";
import { saveAndFetchHome } from "./support/saved-page";
import type { SiteService } from "./support/service";
import { signedInFolder } from "./support/site-fixture";
import { appSuite } from "./support/suite";

const app = appSuite();
// Each case starts a native host and a service, signs in, syncs and loads the canvas.
vi.setConfig({ testTimeout: 180_000 });

const SOURCE = "# Welcome\n\nHello world.\n\nSecond paragraph.\n";

// An image of its own 320 x 180 pixels, so the page carries no size for it.
const PHOTO = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180"><rect width="160" height="180" fill="#b8956c"/><rect x="160" width="160" height="180" fill="#2f2b28"/></svg>',
)}`;

const SITE_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Site</title></head>
<body class="bg-white">
<main id="top" class="p-8">
<h1 id="c1" data-source-file="index.md" data-source-start="0" data-source-end="9">Welcome</h1>
<p id="c2" data-source-file="index.md" data-source-start="11" data-source-end="23" style="padding-top:8px">Hello world.</p>
<p id="c3" data-source-file="index.md" data-source-start="25" data-source-end="42">Second paragraph.</p>
<section id="cards" class="grid grid-cols-1 gap-4">
<div id="card-a" class="card p-4"><h3>A</h3></div>
<div id="card-b" class="card p-4"><h3>B</h3></div>
</section>
<img id="photo" src="${PHOTO}" alt="Photo">
<a id="out" href="https://example.test/away" target="_blank" rel="noopener noreferrer">away</a>
</main>
</body></html>`;

let native: NativeHost;
let service: SiteService;
let site: string;

// A host and service of its own per case, so no case sees another's save.
beforeEach(async () => {
  native = await startNativeHost();
  ({ site, service } = await signedInFolder(native, "tools@example.com", { "index.md": SOURCE, "blog/index.md": "# Blog\n" }));
  await service.putSitePage("index.html", SITE_PAGE);
});
afterEach(async () => {
  await native?.close();
});

async function openEditor(colorScheme: "light" | "dark" = "light"): Promise<{ page: Page; frame: Frame }> {
  const { page } = await openNativeApp(await app.newContext(colorScheme), app.url(), native);
  await page.locator('nav button[title="Visual Editor"]').click();
  await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
  return { page, frame: await canvasFrame(page, "#c2") };
}

// Saves through the page cache and the sync, and answers the page as the service then holds it.
async function saveAndFetch(page: Page, expected: (html: string) => boolean): Promise<Document> {
  return parse(await saveAndFetchHome(page, service, expected));
}

// The stored text parsed apart from the canvas, so the check reads only what was saved.
const parse = (html: string): Document => new JSDOM(html).window.document;

// The box of an element of the canvas in page coordinates.
async function boxIn(frame: Frame, selector: string) {
  const box = await frame.locator(selector).boundingBox();
  if (!box) throw new Error(`no box for ${selector}`);
  return box;
}

const overlay = (frame: Frame) => ({
  selection: frame.locator(".custom-selection-box"),
  hover: frame.locator(".custom-hover-box"),
  label: frame.locator('[data-overlay-ui] [data-testid="selection-label"]'),
  button: (name: "Move" | "Duplicate" | "Delete") => frame.locator(`[data-overlay-ui] button[title="${name}"]`),
});

const cssOf = (doc: Document) => Array.from(doc.querySelectorAll("style"), (style) => style.textContent ?? "").join("\n");
const order = (frame: Frame) =>
  frame.evaluate(() => Array.from(document.querySelectorAll("main > [id]"), (element) => element.id).join(" "));
const storedOrder = (doc: Document) => Array.from(doc.querySelectorAll("main > [id]"), (element) => element.id).join(" ");

// A click near the top left corner lands in a container's padding, not on its children.
async function select(frame: Frame, selector: string, label: string) {
  await frame.locator(selector).click({ position: { x: 3, y: 3 } });
  await expect.poll(() => overlay(frame).label.textContent()).toBe(label);
}

// Presses at the centre of a canvas element, moves by the offset in steps, and lets go.
async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

const centre = (box: { x: number; y: number; width: number; height: number }) => ({
  x: box.x + box.width / 2,
  y: box.y + box.height / 2,
});

describe("element overlays", () => {
  test("hover and selection boxes follow the element, the bar names it, and none of it is saved", async () => {
    const { page, frame } = await openEditor();
    const boxes = overlay(frame);
    await frame.locator("#c3").hover();
    await boxes.hover.waitFor();
    const hovered = await boxIn(frame, "#c3");
    expect(await boxes.hover.boundingBox()).toEqual(hovered);

    await frame.locator("#c3").click();
    await boxes.selection.waitFor();
    expect(await boxes.selection.boundingBox()).toEqual(hovered);
    expect(await boxes.label.textContent()).toBe("P");
    // The bar's bottom right corner meets the selection's top right corner.
    const bar = (await frame.locator("[data-overlay-ui]").boundingBox())!;
    expect(bar.x + bar.width).toBeCloseTo(hovered.x + hovered.width, 0);
    expect(bar.y + bar.height).toBeCloseTo(hovered.y, 0);
    // Over the selection and over the bar no hover box is drawn.
    await page.mouse.move(hovered.x + 5, hovered.y + 5);
    await expect.poll(() => boxes.hover.count()).toBe(0);
    await page.mouse.move(bar.x + 5, bar.y + 5);
    await page.waitForTimeout(100);
    expect(await boxes.hover.count()).toBe(0);

    // A div is named by its first class of its own.
    await select(frame, "#card-a", ".card");
    await page.getByRole("button", { name: "Italic" }).click();
    const stored = await saveAndFetch(page, (html) => html.includes("font-style:italic"));
    const text = stored.documentElement.outerHTML;
    for (const piece of ["custom-selection", "custom-hover", "data-overlay-ui", "sc-handle", "spacing-controls"]) {
      expect(text).not.toContain(piece);
    }
    expect(cssOf(stored)).toMatch(/#card-a\{[^}]*font-style:italic/);
  });

  test("a still selection asks the canvas for no frames, and its box follows when the page above it grows", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#c3", "P");
    await frame.evaluate(() => {
      const counted = window as Window & { __frames?: number };
      const request = window.requestAnimationFrame.bind(window);
      counted.__frames = 0;
      window.requestAnimationFrame = (callback) => {
        counted.__frames!++;
        return request(callback);
      };
    });
    await page.waitForTimeout(500);
    expect(await frame.evaluate(() => (window as Window & { __frames?: number }).__frames)).toBe(0);

    await frame.locator("#c1").evaluate((element) => (element.style.paddingTop = "40px"));
    await expect.poll(() => overlay(frame).selection.boundingBox()).toEqual(await boxIn(frame, "#c3"));
  });

  test("dragging the padding-top handle down and the margin-left handle inwards", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#c2", "P");
    const padding = centre(await boxIn(frame, '[title="Padding top"]'));
    await drag(page, padding, { x: padding.x, y: padding.y + 10 });
    await expect.poll(() => frame.locator("#c2").evaluate((el) => getComputedStyle(el).paddingTop)).toBe("18px");
    const margin = centre(await boxIn(frame, '[title="Margin left"]'));
    await drag(page, margin, { x: margin.x + 30, y: margin.y });
    const stored = await saveAndFetch(page, (html) => html.includes("padding-top:18px") && html.includes("margin-left:0px"));
    expect(cssOf(stored)).toMatch(/#c2\{[^}]*padding-top:18px/);
    expect(cssOf(stored)).toMatch(/#c2\{[^}]*margin-left:0px/);
  });

  test.each([
    ["the upper half of c1", "#c1", 0.25, "c3 c1 c2 cards photo out"],
    ["the lower half of c1", "#c1", 0.75, "c1 c3 c2 cards photo out"],
  ])("Move drops c3 over %s", async (_, target, at, expected) => {
    const { page, frame } = await openEditor();
    await select(frame, "#c3", "P");
    const move = centre(await boxIn(frame, '[data-overlay-ui] button[title="Move"]'));
    const box = await boxIn(frame, target);
    await page.mouse.move(move.x, move.y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height * at, { steps: 8 });
    await frame.locator(".custom-drop-indicator").waitFor();
    expect(await overlay(frame).selection.count()).toBe(0);
    await page.mouse.up();
    await expect.poll(() => order(frame)).toBe(expected);
    const stored = await saveAndFetch(page, (html) => storedOrder(parse(html)) === expected);
    expect(stored.querySelector("#c3")?.textContent).toBe("Second paragraph.");
  });

  test("a drop right after its own place leaves the page as it was", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#c3", "P");
    const move = centre(await boxIn(frame, '[data-overlay-ui] button[title="Move"]'));
    const box = await boxIn(frame, "#c2");
    await drag(page, move, { x: box.x + box.width / 2, y: box.y + box.height * 0.75 });
    expect(await order(frame)).toBe("c1 c2 c3 cards photo out");
    await page.waitForTimeout(200);
    expect(await page.getByRole("button", { name: "Save Changes" }).count()).toBe(0);
  });

  test("Duplicate adds a copy after the element and selects it", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#c3", "P");
    const original = await boxIn(frame, "#c3");
    await overlay(frame).button("Duplicate").click();
    await expect.poll(() => frame.locator("main > p").count()).toBe(3);
    const copy = frame.locator("#c3 + p");
    expect(await copy.textContent()).toBe("Second paragraph.");
    const copyBox = (await copy.boundingBox())!;
    expect(copyBox.y).toBeGreaterThanOrEqual(original.y + original.height);
    await expect.poll(() => overlay(frame).selection.boundingBox()).toEqual(copyBox);
    const stored = await saveAndFetch(page, (html) => parse(html).querySelectorAll("main > p").length === 3);
    const paragraphs = Array.from(stored.querySelectorAll("main > p"));
    expect(paragraphs.map((p) => p.textContent)).toEqual(["Hello world.", "Second paragraph.", "Second paragraph."]);
    expect(new Set(paragraphs.map((p) => p.id)).size).toBe(3);
  });

  test.each([
    ["the action bar", (_page: Page, frame: Frame) => overlay(frame).button("Delete").click()],
    ["the toolbar", (page: Page) => page.getByTestId("style-toolbar").getByRole("button", { name: "Delete" }).click()],
  ])("Delete in %s removes the element", async (_, press) => {
    const { page, frame } = await openEditor();
    await select(frame, "#c3", "P");
    await press(page, frame);
    await expect.poll(() => frame.locator("#c3").count()).toBe(0);
    await page.getByTestId("style-toolbar").waitFor({ state: "detached" });
    const stored = await saveAndFetch(page, (html) => html.includes("<main") && !html.includes('id="c3"'));
    expect(storedOrder(stored)).toBe("c1 c2 cards photo out");
  });

  test("an image gets a frame of its own size and pans inside it", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#photo", "IMG");
    const toolbar = page.getByTestId("style-toolbar");
    expect(await toolbar.getByRole("button", { name: "Font" }).count()).toBe(0);
    await toolbar.getByRole("button", { name: "Image" }).click();
    await page.getByText("Enable frame to crop & pan").waitFor();

    const shown = await frame.locator("#photo").evaluate((el) => [el.clientWidth, el.clientHeight]);
    await page.getByRole("button", { name: "Add Frame" }).click();
    await frame.locator("[data-image-frame] > #photo").waitFor();
    // The frame takes the image's rendered size, and the image fills it.
    expect(await frame.locator("[data-image-frame]").evaluate((el) => [el.clientWidth, el.clientHeight])).toEqual(shown);
    expect(await frame.locator("#photo").evaluate((el) => [el.clientWidth, el.clientHeight])).toEqual(shown);
    expect(await overlay(frame).label.textContent()).toBe("IMG");
    await page.getByText("Reset Position").waitFor();
    expect(await page.getByTestId("zoom-percent").textContent()).toBe("100%");

    // Panning by more than the frame's width stops at 100%.
    const image = await boxIn(frame, "#photo");
    await drag(page, { x: image.x + 40, y: image.y + 90 }, { x: image.x + 40 + 400, y: image.y + 90 + 18 });
    const stored = await saveAndFetch(page, (html) => html.includes("--img-x:100%"));
    const wrapper = stored.querySelector("main > [data-image-frame]");
    expect(wrapper?.className).toBe("image-frame");
    expect(wrapper?.querySelector(":scope > img#photo")).not.toBeNull();
    const css = cssOf(stored);
    expect(css).toMatch(new RegExp(`#${wrapper?.id}\\{[^}]*width:${shown[0]}px;height:${shown[1]}px`));
    const panned = new RegExp(`#${wrapper?.id}\\{[^}]*--img-y:([\\d.]+)%`).exec(css);
    expect(Number(panned?.[1])).toBeCloseTo((18 / shown[1]) * 100, 1);
    expect(css).toMatch(/#photo\{[^}]*width:100%;height:100%;display:block/);
  });
});

describe("style toolbar", () => {
  test("Bold sets the weight and shows the button pressed", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#c2", "P");
    const bold = page.getByRole("button", { name: "Bold" });
    expect(await bold.getAttribute("aria-pressed")).toBe("false");
    await bold.click();
    await expect.poll(() => bold.getAttribute("aria-pressed")).toBe("true");
    expect(await frame.locator("#c2").evaluate((el) => getComputedStyle(el).fontWeight)).toBe("700");
    const stored = await saveAndFetch(page, (html) => html.includes("font-weight:700"));
    expect(cssOf(stored)).toMatch(/#c2\{[^}]*font-weight:700/);
  });

  test("the page's font links and a chosen font's link reach the canvas from the font service, and the saved page carries them", async () => {
    const lora = "https://fonts.googleapis.com/css2?family=Lora:wght@400&display=swap";
    await service.putSitePage("index.html", SITE_PAGE.replace("</title>", `</title><link href="${lora}" rel="stylesheet">`));
    const face = (await readdir(join(distFolder, "assets"))).find((name) => name.startsWith("playfair-display-latin-400-normal"));
    const context = await app.newContext();
    // The font service as the canvas meets it: a style sheet whose face file lies on our own server.
    const asked: string[] = [];
    await context.route("https://fonts.googleapis.com/**", (route) => {
      asked.push(route.request().url());
      return route.fulfill({
        contentType: "text/css",
        body: `@font-face { font-family: 'Playfair Display'; src: url(${app.url()}/assets/${face}) format('woff2'); }`,
      });
    });
    const { page } = await openNativeApp(context, app.url(), native);
    await page.locator('nav button[title="Visual Editor"]').click();
    await page.locator('[data-testid="visual-editor"][data-ready]').waitFor();
    const frame = await canvasFrame(page, "#c2");
    const links = () => frame.evaluate(() => Array.from(document.querySelectorAll("head link[rel=stylesheet]"), (link) => link.getAttribute("href")));
    await expect.poll(links).toContain(lora);

    await select(frame, "#c2", "P");
    await page.getByTestId("style-toolbar").getByRole("button", { name: "Font", exact: true }).click();
    await page.getByRole("option", { name: "Playfair Display" }).click();
    const chosen = "https://fonts.googleapis.com/css2?family=Playfair+Display:wght@400;500;600;700&display=swap";
    await expect.poll(links).toContain(chosen);
    expect(asked).toContain(chosen);
    await expect.poll(() => frame.locator("#c2").evaluate((el) => getComputedStyle(el).fontFamily)).toContain("Playfair Display");
    const loaded = () =>
      frame.evaluate(() => [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/["']/g, "")));
    await expect.poll(loaded).toContain("Playfair Display");

    const stored = await saveAndFetch(page, (html) => html.includes("Playfair+Display"));
    const storedLinks = Array.from(stored.head.querySelectorAll("link[rel=stylesheet]"), (link) => link.getAttribute("href"));
    expect(storedLinks).toEqual([lora, chosen]);
    expect(cssOf(stored)).toMatch(/#c2\{[^}]*font-family:'Playfair Display', sans-serif/);
  });

  test.each([
    ["#c2", "P", "color"],
    ["#card-a", ".card", "background-color"],
  ])("a colour typed for %s sets its %s", async (selector, label, property) => {
    const { page, frame } = await openEditor();
    await select(frame, selector, label);
    await page.getByRole("button", { name: "Colour" }).click();
    const field = page.getByTestId("colour-panel").locator("input");
    await field.fill("#FF0000");
    await expect.poll(() => page.getByTestId("colour-swatch").evaluate((el) => getComputedStyle(el).backgroundColor)).toBe(
      property === "color" ? "rgb(255, 0, 0)" : "rgb(0, 0, 0)",
    );
    const stored = await saveAndFetch(page, (html) => html.includes("#ff0000"));
    expect(cssOf(stored)).toMatch(new RegExp(`${selector}\\{([^}]*;)?${property}:#ff0000`));
  });

  test("Grid raises the columns of one breakpoint of the enclosing grid", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#card-a", ".card");
    await page.getByRole("button", { name: "Grid" }).click();
    const grid = page.getByRole("dialog", { name: "Grid" });
    await grid.getByRole("radio", { name: "MD" }).click();
    const columns = grid.getByRole("group", { name: "Columns" });
    expect(await columns.getByTestId("stepper-value").textContent()).toBe("1");
    expect(await grid.getByRole("group", { name: "Gap" }).getByTestId("stepper-value").textContent()).toBe("4");
    await columns.getByRole("button", { name: "Increase" }).click();
    await expect.poll(() => columns.getByTestId("stepper-value").textContent()).toBe("2");
    await expect.poll(() => frame.locator("#cards").getAttribute("class")).toContain("md:grid-cols-2");
    // Another card of the same grid keeps the popover open on the breakpoint being edited.
    await select(frame, "#card-b", ".card");
    expect(await grid.getByRole("radio", { name: "MD" }).getAttribute("aria-checked")).toBe("true");
    expect(await columns.getByTestId("stepper-value").textContent()).toBe("2");
    const stored = await saveAndFetch(page, (html) => html.includes("md:grid-cols-2"));
    expect(stored.querySelector("#cards")?.className.split(" ").sort()).toEqual(["gap-4", "grid", "grid-cols-1", "md:grid-cols-2"]);
  });

  test("a chosen page suggestion becomes the link's address, and an inside address opens in place", async () => {
    const { page, frame } = await openEditor();
    await select(frame, "#out", "A");
    await page.getByTestId("style-toolbar").getByRole("button", { name: "Link", exact: true }).click();
    const field = page.locator("#toolbar-link");
    expect(await field.inputValue()).toBe("https://example.test/away");
    await field.fill("bl");
    const list = page.getByRole("listbox", { name: "Pages" });
    expect(await list.getByRole("option").allTextContents()).toEqual(["/blog"]);
    await field.press("Enter");
    await expect.poll(() => field.inputValue()).toBe("/blog");
    await expect.poll(() => frame.locator("#out").getAttribute("href")).toBe("/blog");
    const stored = await saveAndFetch(page, (html) => html.includes('href="/blog"'));
    const link = stored.querySelector("#out")!;
    expect([link.getAttribute("target"), link.getAttribute("rel")]).toEqual([null, null]);
  });
});

describe("images", () => {
  // A PNG of 2 x 1 pixels.
  const PNG = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGPYMTXnv762xn8AE+sEOo3hU20AAAAASUVORK5CYII=",
    "base64",
  );
  const loadedWidth = (frame: Frame, selector: string) =>
    frame.locator(selector).evaluate((image: HTMLImageElement) => (image.complete ? image.naturalWidth : 0));

  test("a page's relative and absolute image addresses both show in the canvas, and the saved page keeps them", async () => {
    await mkdir(join(site, "images"), { recursive: true });
    await writeFile(join(site, "images", "pic.png"), PNG);
    await writeFile(join(site, "logo.png"), PNG);
    await native.call("trigger_sync");
    const user = await native.call<{ user_id: string }>("check_auth");
    const absolute = `${native.serviceUrl}/sites/${user.user_id}/logo.png`;
    const images = `<img id="relative" src="images/pic.png" alt="Relative" width="40" height="20"><img id="absolute" src="${absolute}" alt="Absolute">`;
    await service.putSitePage("index.html", SITE_PAGE.replace('<img id="photo"', `${images}<img id="photo"`));

    const { page, frame } = await openEditor();
    await expect.poll(() => loadedWidth(frame, "#relative")).toBe(2);
    await expect.poll(() => loadedWidth(frame, "#absolute")).toBe(2);
    // One is woken (a component of the editor), the other stays as parsed.
    await select(frame, "#relative", "IMG");
    await select(frame, "#c2", "P");
    await page.getByRole("button", { name: "Bold" }).click();
    const stored = await saveAndFetch(page, (html) => html.includes("font-weight:700"));
    expect(stored.querySelector("#relative")?.getAttribute("src")).toBe("images/pic.png");
    expect(stored.querySelector("#absolute")?.getAttribute("src")).toBe(absolute);
    expect(stored.body.innerHTML).not.toContain("tavio");
  });

  // The popover lies over the canvas: while it stays open, a click there
  // reaches the popover instead of the page.
  test("after a link's popover is closed with Escape, a click on an image where it lay shows the Image button", async () => {
    await service.putSitePage("index.html", SITE_PAGE.replace('<img id="photo"', '<img id="photo" style="display:block;width:100%;height:1600px"'));
    const { page, frame } = await openEditor();
    const toolbar = page.getByTestId("style-toolbar");
    await select(frame, "#out", "A");
    await toolbar.getByRole("button", { name: "Link", exact: true }).click();
    const field = page.locator("#toolbar-link");
    await field.fill("/blog");
    const popover = (await field.boundingBox())!;
    await field.press("Escape");
    await field.waitFor({ state: "detached" });
    await frame.locator("#photo").evaluate((image) => image.scrollIntoView({ block: "center" }));
    await page.mouse.click(popover.x + popover.width / 2, popover.y + popover.height / 2);
    await expect.poll(() => overlay(frame).label.textContent()).toBe("IMG");
    await toolbar.getByRole("button", { name: "Image", exact: true }).click();
    await page.getByRole("dialog", { name: "Image" }).waitFor();
  });
});

describe("screenshots", () => {
  test.each(["light", "dark"] as const)("the toolbar and each of its popovers, %s", async (theme) => {
    const { page, frame } = await openEditor(theme);
    const toolbar = page.getByTestId("style-toolbar");
    const settle = () => page.waitForTimeout(300);
    await select(frame, "#card-a", ".card");
    await settle();
    await screenshot(page, `toolbar-${theme}`);
    for (const name of ["Layout", "Grid", "Font"]) {
      // A button opens its popover and closes the one open before.
      await toolbar.getByRole("button", { name, exact: true }).click();
      await page.getByRole("dialog", { name }).waitFor();
      await settle();
      await screenshot(page, `toolbar-${name.toLowerCase()}-${theme}`);
    }
    await toolbar.getByRole("button", { name: "Colour" }).click();
    await page.getByTestId("colour-panel").waitFor();
    await settle();
    await screenshot(page, `toolbar-colour-${theme}`);

    // The open panels lie over the page's link: Escape closes them all.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Font" }).waitFor({ state: "detached" });
    await page.getByTestId("colour-panel").waitFor({ state: "detached" });
    await select(frame, "#out", "A");
    await toolbar.getByRole("button", { name: "Link", exact: true }).click();
    await page.locator("#toolbar-link").click();
    await page.getByRole("listbox", { name: "Pages" }).waitFor();
    await settle();
    await screenshot(page, `toolbar-link-${theme}`);

    await select(frame, "#photo", "IMG");
    await toolbar.getByRole("button", { name: "Image", exact: true }).click();
    await page.getByRole("dialog", { name: "Image" }).waitFor();
    await settle();
    await screenshot(page, `toolbar-image-${theme}`);
  });
});
