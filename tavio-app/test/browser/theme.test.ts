import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { installFakeShell, signedInReplies, signedOutReplies } from "./support/fake-bridge";
import { launchChromium, openContext } from "./support/chromium";
import { largestDifference, lightness } from "./support/pixels";
import { appSuite } from "./support/suite";

const app = appSuite();

const rootTheme = (page: Page) => page.evaluate(() => document.documentElement.getAttribute("data-theme"));
const bodyBackground = (page: Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const stored = (page: Page) => page.evaluate(() => localStorage.getItem("tavio-theme"));

const darkSidebar = "rgb(23, 22, 21)";
const lightSidebar = "rgb(226, 223, 220)";

describe("before the first paint", () => {
  // The interface script never arrives, so what shows is what the first paint shows.
  async function firstPaint(colorScheme: "light" | "dark", storedTheme?: string) {
    const context = await openContext(app.browser(), colorScheme);
    await installFakeShell(context, signedOutReplies);
    if (storedTheme !== undefined) await context.addInitScript((w) => localStorage.setItem("tavio-theme", w), storedTheme);
    await context.route(/\/assets\/.*\.js$/, (route) => route.abort());
    const page = await context.newPage();
    await page.goto(app.url() + "/index.html", { waitUntil: "load" });
    const seen = { theme: await rootTheme(page), background: await bodyBackground(page), stored: await stored(page) };
    await context.close();
    return seen;
  }

  test.each<[string, "light" | "dark", string | undefined, string, string]>([
    ["nothing stored, dark system", "dark", undefined, "dark", darkSidebar],
    ["nothing stored, light system", "light", undefined, "light", lightSidebar],
    ["stored light, dark system", "dark", "light", "light", lightSidebar],
    ["stored dark, light system", "light", "dark", "dark", darkSidebar],
    ["stored system, dark system", "dark", "system", "dark", darkSidebar],
    // The inline script writes an unknown word as it is; the light tokens apply until the provider replaces it.
    ["stored unknown word, dark system", "dark", "sepia", "sepia", lightSidebar],
  ])("%s", async (_, scheme, storedTheme, theme, background) => {
    const seen = await firstPaint(scheme, storedTheme);
    expect(seen).toEqual({ theme, background, stored: storedTheme ?? null });
  });
});

describe("after the interface starts", () => {
  test("an unknown stored word is replaced by the system's look and stays stored", async () => {
    const { page } = await app.open(signedOutReplies, { colorScheme: "dark", storedTheme: "sepia" });
    await page.locator("#email").waitFor();
    expect(await rootTheme(page)).toBe("dark");
    expect(await stored(page)).toBe("sepia");
  });

  test("under system the look follows a change of the system scheme at once", async () => {
    const { page } = await app.open(signedOutReplies, { colorScheme: "dark" });
    await page.locator("#email").waitFor();
    expect(await rootTheme(page)).toBe("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => rootTheme(page)).toBe("light");
    expect(await stored(page)).toBe(null);
  });

  test("a stored light look ignores the system scheme", async () => {
    const { page } = await app.open(signedOutReplies, { colorScheme: "dark", storedTheme: "light" });
    await page.locator("#email").waitFor();
    await page.emulateMedia({ colorScheme: "light" });
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForTimeout(200);
    expect(await rootTheme(page)).toBe("light");
  });

  test("choosing dark and then system follows the system again", async () => {
    const { page } = await app.open(signedInReplies, { colorScheme: "light" });
    await page.locator('nav button[title="Settings"]').click();
    await page.getByRole("button", { name: "Dark" }).click();
    expect(await rootTheme(page)).toBe("dark");
    expect(await stored(page)).toBe("dark");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.emulateMedia({ colorScheme: "light" });
    expect(await rootTheme(page)).toBe("dark");
    await page.getByRole("button", { name: "System" }).click();
    expect(await rootTheme(page)).toBe("light");
    await page.getByText("Currently using light mode based on your system preferences").waitFor();
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => rootTheme(page)).toBe("dark");
    await page.getByText("Currently using dark mode based on your system preferences").waitFor();
    expect(await stored(page)).toBe("system");
  });

  test("the rail restyles at once when the look changes", async () => {
    const { page } = await app.open(signedInReplies, { colorScheme: "light" });
    await page.locator('nav button[title="Settings"]').click();
    const domains = page.locator('nav button[title="Domains"]');
    expect(await domains.getAttribute("class")).toContain("bg-surface ");
    await page.getByRole("button", { name: "Dark" }).click();
    await expect.poll(() => domains.getAttribute("class")).toContain("bg-surface-panel");
  });
});

describe("the window's grain", () => {
  // The light look draws its grain as the darkness that multiplying the grey
  // noise into the window takes away: the window must look as it would with
  // the noise of the dark look multiplied into it at the light look's opacity.
  test("the light look's grain darkens the window as the grey noise multiplied into it", async () => {
    const { page } = await app.open(signedInReplies, { colorScheme: "light" });
    await page.locator('nav button[title="Settings"]').click();
    await page.getByRole("button", { name: "Dark" }).waitFor();
    const multiplied = await page.evaluate(() => {
      const rules = Array.from(document.styleSheets).flatMap((sheet) => Array.from(sheet.cssRules));
      const dark = rules.find((rule) => rule instanceof CSSStyleRule && rule.selectorText === '[data-theme="dark"] body::after');
      return (dark as CSSStyleRule).style.backgroundImage;
    });
    expect(multiplied).toContain("noise-grain");
    // Every colour of the view, from the window's own to the accent and the text.
    const clip = { x: 0, y: 0, width: 1024, height: 768 };
    const drawn = await page.screenshot({ clip });
    await page.addStyleTag({
      content: `body::after { background-image: ${multiplied}; mix-blend-mode: multiply; opacity: 0.12; }`,
    });
    await page.waitForTimeout(100);
    const reference = await page.screenshot({ clip });
    expect(drawn.equals(reference)).toBe(false);
    // The two differ by the rounding of the tile's 8-bit channels alone.
    expect(await largestDifference(page, drawn, reference)).toBeLessThanOrEqual(3);
  });
});

describe("own classes outrank utilities", () => {
  async function styleOf(page: Page, className: string, property: string, setTheme?: string) {
    return page.evaluate(
      ([classes, prop, theme]) => {
        if (theme) document.documentElement.setAttribute("data-theme", theme);
        const probe = document.createElement("div");
        probe.className = classes;
        document.body.append(probe);
        const value = getComputedStyle(probe).getPropertyValue(prop);
        probe.remove();
        return value;
      },
      [className, property, setTheme ?? ""] as const,
    );
  }

  test.each([
    ["slab-sm rounded-lg", "border-top-left-radius", "10px"],
    ["rounded-lg", "border-top-left-radius", "20px"],
    ["rounded-xl", "border-top-left-radius", "28px"],
    ["rounded-2xl", "border-top-left-radius", "16px"],
    ["rounded", "border-top-left-radius", "14px"],
    ["rounded-full", "border-top-left-radius", "100px"],
    ["font-display font-medium", "font-weight", "600"],
    ["inset-sm rounded-full", "border-top-left-radius", "6px"],
  ])("%s gives %s %s", async (classes, property, value) => {
    const { page } = await app.open(signedOutReplies);
    await page.locator("#email").waitFor();
    expect(await styleOf(page, classes, property)).toBe(value);
  });

  test("in the dark look a card takes the card shadow, not the generic one", async () => {
    const { page } = await app.open(signedOutReplies, { storedTheme: "dark" });
    await page.locator("#email").waitFor();
    const card = page.locator("form").locator("xpath=..");
    expect(await card.evaluate((el) => getComputedStyle(el).boxShadow)).toBe(
      "rgba(0, 0, 0, 0.35) 0px 4px 16px 0px, rgba(201, 163, 102, 0.06) 0px 1px 0px 0px inset",
    );
    const button = page.getByRole("button", { name: "Sign In" });
    expect(await button.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe("rgb(58, 56, 54)");
  });

  test("the dark: prefix follows the system scheme, not the chosen look", async () => {
    const { page } = await app.open(signedOutReplies, { colorScheme: "dark", storedTheme: "light" });
    await page.locator("#email").waitFor();
    expect(await styleOf(page, "text-amber-800 dark:text-amber-200", "color")).not.toBe(
      await styleOf(page, "text-amber-800", "color"),
    );
  });
});

test.each([
  ["dark", 110, 0],
  ["light", 255, 170],
] as const)("the window's scroll bar follows the %s look", async (theme, darkest, lightest) => {
  const browser = await launchChromium({ scrollbars: true });
  try {
    const context = await openContext(browser, "light");
    await installFakeShell(context, signedInReplies);
    await context.addInitScript((word) => localStorage.setItem("tavio-theme", word), theme);
    const page = await context.newPage();
    await page.setViewportSize({ width: 1024, height: 420 });
    await page.goto(app.url() + "/index.html");
    await page.locator('nav button[title="Settings"]').click();
    await page.getByText("Manage your Tavio app preferences").waitFor();
    expect(await page.evaluate(() => document.documentElement.scrollHeight > innerHeight)).toBe(true);
    // The thumb's middle column near the top, where a thumb of a page this long always lies.
    const thumb = await lightness(page, { x: 1024 - 6, y: 8, width: 2, height: 30 });
    expect(thumb.mean).toBeLessThan(darkest);
    expect(thumb.mean).toBeGreaterThan(lightest);
  } finally {
    await browser.close();
  }
});
