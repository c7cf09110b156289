import { fileURLToPath } from "node:url";
import { mkdir } from "node:fs/promises";
import type { Browser, Page } from "playwright-core";
import { openContext } from "./chromium";
import { FakeShell, installFakeShell, type Reply } from "./fake-bridge";

export const distFolder = fileURLToPath(new URL("../../../dist", import.meta.url));
export const screenshotFolder = fileURLToPath(new URL("../../../../build/screenshots", import.meta.url));

export interface OpenPage {
  page: Page;
  shell: FakeShell;
  console: string[];
}

// The built page in a fresh context, with the fake shell answering its commands.
export async function openApp(
  browser: Browser,
  url: string,
  replies: Record<string, Reply>,
  options: { colorScheme?: "light" | "dark"; storedTheme?: string; hold?: string[]; pausedClock?: boolean } = {},
): Promise<OpenPage> {
  const context = await openContext(browser, options.colorScheme);
  await installFakeShell(context, replies);
  if (options.storedTheme !== undefined) {
    await context.addInitScript((word) => localStorage.setItem("tavio-theme", word), options.storedTheme);
  }
  if (options.hold?.length) {
    await context.addInitScript((names) => names.forEach((n) => (window as any).__fakeShell.hold(n)), options.hold);
  }
  const page = await context.newPage();
  // A paused clock lets a test step through the views' timers one by one.
  if (options.pausedClock) await page.clock.pauseAt(Date.now());
  const console: string[] = [];
  page.on("console", (message) => console.push(message.text()));
  await page.goto(url + "/index.html");
  return { page, shell: new FakeShell(page), console };
}

export async function screenshot(page: Page, name: string) {
  await mkdir(screenshotFolder, { recursive: true });
  await page.screenshot({ path: `${screenshotFolder}/${name}.png` });
}
