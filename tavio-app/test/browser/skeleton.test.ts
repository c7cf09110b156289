import { afterAll, beforeAll, expect, test } from "vitest";
import { fileURLToPath } from "node:url";
import { openBrowser, type Browser } from "./support/chromium";
import { serveFolder, type StaticServer } from "./support/static-server";

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
  server = await serveFolder(fileURLToPath(new URL("../../dist", import.meta.url)));
  browser = await openBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

test("the built page fills its root with the product name", async () => {
  const page = await browser.context.newPage();
  await page.goto(server.url + "/index.html");
  await expect.poll(() => page.locator("#root").textContent()).toBe("Tavio");
  expect(await page.title()).toBe("Tavio");
});
