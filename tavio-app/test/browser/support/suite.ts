import { afterAll, afterEach, beforeAll } from "vitest";
import type { Browser, BrowserContext } from "playwright-core";
import { launchChromium, openContext } from "./chromium";
import type { Reply } from "./fake-bridge";
import { distFolder, openApp } from "./page";
import { serveFolder, type StaticServer } from "./static-server";

// One static server and one chromium per test file; each test gets a fresh context.
export function appSuite() {
  let server: StaticServer;
  let browser: Browser;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    server = await serveFolder(distFolder);
    browser = await launchChromium();
  });
  afterEach(async () => {
    await Promise.all(contexts.splice(0).map((context) => context.close()));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    async open(replies: Record<string, Reply>, options?: Parameters<typeof openApp>[3]) {
      const opened = await openApp(browser, server.url, replies, options);
      contexts.push(opened.page.context());
      return opened;
    },
    // A fresh context, closed after the test like those of open().
    async newContext(colorScheme?: "light" | "dark") {
      const context = await openContext(browser, colorScheme);
      contexts.push(context);
      return context;
    },
    url: () => server.url,
    browser: () => browser,
  };
}
