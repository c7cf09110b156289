import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { appSuite } from "./support/suite";
import { feedPath, packageOf, startUpdateFeed, type UpdateFeed } from "./support/update-feed";

const app = appSuite();
let feed: UpdateFeed;
let host: NativeHost;

// A copy of the test host whose updater reads a feed of this file: https on
// 127.0.0.1, packages signed with a key made here. What it installs replaces
// the copy.
beforeAll(async () => {
  feed = await startUpdateFeed();
  host = await startNativeHost("test-host", { args: feed.hostArgs, ownCopy: true });
  await host.call("signup", { email: "update@example.com", password: "long enough 1" });
}, 180_000);
afterAll(async () => {
  await host?.close();
  await feed?.close();
});

interface Progress {
  event: string;
  data?: { contentLength?: number; chunkLength?: number };
}

// The page, with every download-progress message that its channel receives.
async function openApp(): Promise<{ page: Page; progress: Progress[] }> {
  const page = await (await app.newContext()).newPage();
  const progress: Progress[] = [];
  page.on("response", async (response) => {
    const sent = response.request().postData();
    if (!response.url().endsWith("/ipc") || !sent || JSON.parse(sent).cmd !== "plugin:__channel__|fetch") return;
    // A reply still on its way when the test closes the page is of no interest.
    const reply = await response.json().catch(() => null);
    progress.push(...(reply?.value?.messages ?? []));
  });
  // A loaded machine can take long to start the page.
  await page.goto(host.pageUrl, { timeout: 120_000 });
  return { page, progress };
}

const region = (page: Page) => page.getByRole("region", { name: "Update" });
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const bannerText = async (page: Page) => (await region(page).innerText()).replace(/\n+/g, "\n");
const installed = () => readFile(host.program);
const received = (progress: Progress[]) =>
  progress.filter((message) => message.event === "Progress").reduce((sum, message) => sum + message.data!.chunkLength!, 0);

// Each test drives the whole native half; a loaded machine needs minutes for one.
describe("the update banner on the test host", { timeout: 180_000 }, () => {
  test("an update found at start is downloaded with its progress and installed over the program", async () => {
    feed.offer("0.2.0", { notes: "Faster sync" });
    feed.holdPackages();
    const { page, progress } = await openApp();
    await region(page).getByText("Update available — version 0.2.0").waitFor({ timeout: 60_000 });
    await region(page).getByText("Faster sync").waitFor();

    await button(page, "Update Now").click();
    await button(page, "Downloading...").waitFor();
    expect(await button(page, "Downloading...").isDisabled()).toBe(true);
    const size = packageOf("0.2.0").length;
    // Half the package has arrived; the rest waits at the feed.
    await expect.poll(() => received(progress), { timeout: 60_000 }).toBeGreaterThan(0);
    expect(progress[0]).toEqual({ event: "Started", data: { contentLength: size } });
    expect(received(progress)).toBeLessThan(size);
    feed.releasePackages();

    await expect
      .poll(() => bannerText(page), { timeout: 60_000 })
      .toContain("Update downloaded successfully\nThe app will restart to complete the installation");
    expect((await installed()).equals(packageOf("0.2.0"))).toBe(true);
    // The page reads the channel on its own; its last messages may come after the reply.
    await expect.poll(() => progress.at(-1)).toEqual({ event: "Finished" });
    expect(received(progress)).toBe(size);
  });

  test("a download whose signature fails shows the failure; Retry brings the offer back and installs it", async () => {
    const before = await installed();
    feed.offer("0.2.1", { signedFor: Buffer.from("other bytes") });
    const { page } = await openApp();
    await button(page, "Update Now").click({ timeout: 60_000 });
    await expect.poll(() => bannerText(page), { timeout: 60_000 }).toContain("Update check failed\n");
    expect(await bannerText(page)).toContain("signature does not match the package");
    expect((await installed()).equals(before)).toBe(true);

    feed.offer("0.2.1");
    await button(page, "Retry").click();
    await region(page).getByText("Update available — version 0.2.1").waitFor({ timeout: 60_000 });
    await button(page, "Update Now").click();
    await region(page).getByText("Update downloaded successfully").waitFor({ timeout: 60_000 });
    expect((await installed()).equals(packageOf("0.2.1"))).toBe(true);
  });

  test("an older signed release offered as a newer version is refused in the banner and not installed", async () => {
    const before = await installed();
    feed.offer("99.0.0", { release: "0.1.5" });
    const { page } = await openApp();
    await button(page, "Update Now").click({ timeout: 60_000 });
    await expect.poll(() => bannerText(page), { timeout: 60_000 }).toContain("Update check failed\n");
    expect(await bannerText(page)).toContain("The update package is signed as version 0.1.5, not as the offered version 99.0.0");
    expect((await installed()).equals(before)).toBe(true);
  });

  test("Update Now whose fresh check finds nothing newer says so and closes the banner", async () => {
    feed.offer("0.2.2");
    const { page } = await openApp();
    await button(page, "Update Now").waitFor({ timeout: 60_000 });
    feed.offer("0.1.7");
    await button(page, "Update Now").click();
    await region(page).getByText("You're already on the latest version!").waitFor({ timeout: 60_000 });
    await expect.poll(() => region(page).count()).toBe(0);
    expect(feed.requests("/packages/tavio-0.2.2")).toBe(0);
  });
});

describe("Check for Updates on the test host", { timeout: 180_000 }, () => {
  test("a feed answering 404 means the latest version; an offer is downloaded and installed at once", async () => {
    feed.withdraw();
    const checks = feed.requests(feedPath);
    const { page } = await openApp();
    // The start check heard 404 and raised no banner.
    await expect.poll(() => feed.requests(feedPath), { timeout: 60_000 }).toBeGreaterThan(checks);
    await page.locator('nav button[title="Settings"]').click();
    await button(page, "Check for Updates").click();
    const message = page.locator("[role=status]");
    await expect.poll(() => message.textContent(), { timeout: 60_000 }).toBe("You're already on the latest version!");
    expect(await message.getAttribute("class")).toContain("bg-green-50");
    expect(await region(page).count()).toBe(0);

    feed.offer("0.2.3");
    feed.holdPackages();
    await button(page, "Check for Updates").click();
    await expect.poll(() => message.textContent(), { timeout: 60_000 }).toBe("Update available: version 0.2.3");
    await button(page, "Checking...").waitFor();
    feed.releasePackages();
    await expect
      .poll(() => message.textContent(), { timeout: 60_000 })
      .toBe("Update downloaded! The app will restart to complete installation.");
    expect((await installed()).equals(packageOf("0.2.3"))).toBe(true);
  });
});
