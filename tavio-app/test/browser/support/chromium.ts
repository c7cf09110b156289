import { chromium, type Browser, type BrowserContext } from "playwright-core";

const loopbackHosts = new Set(["127.0.0.1", "localhost", "[::1]"]);

// Debian's chromium, headless; playwright gives it a fresh profile folder of its own.
// Scroll bars are left out of its pictures unless a test asks for them.
export function launchChromium(options: { scrollbars?: boolean } = {}): Promise<Browser> {
  return chromium.launch({
    ignoreDefaultArgs: options.scrollbars ? ["--hide-scrollbars"] : [],
    executablePath: process.env.TAVIO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// A window-sized context whose requests to any host but loopback are cut off,
// so no test depends on (or reaches) a public host.
export async function openContext(browser: Browser, colorScheme: "light" | "dark" = "light"): Promise<BrowserContext> {
  const context = await browser.newContext({ colorScheme, viewport: { width: 1024, height: 768 } });
  // Playwright's 30 s for a step is short on a loaded machine; the step ends when it is done.
  context.setDefaultTimeout(120_000);
  await context.route(
    (url) => !loopbackHosts.has(url.hostname),
    (route) => route.abort("blockedbyclient"),
  );
  return context;
}
