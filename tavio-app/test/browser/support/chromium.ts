import { chromium, type BrowserContext } from "playwright-core";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

const loopbackHosts = new Set(["127.0.0.1", "localhost", "[::1]"]);

// Debian's chromium, headless, with a profile of its own; requests to any host but loopback are cut off.
export async function openBrowser(colorScheme: "light" | "dark" = "light"): Promise<Browser> {
  const profile = await mkdtemp(join(tmpdir(), "tavio-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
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
    colorScheme,
    viewport: { width: 1024, height: 768 },
  });
  await context.route(
    (url) => !loopbackHosts.has(url.hostname),
    (route) => route.abort("blockedbyclient"),
  );
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
