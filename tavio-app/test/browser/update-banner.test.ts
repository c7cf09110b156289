import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fail, ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

const offer = (version = "0.2.0", body: string | null = "Faster sync") => ok({ rid: 5, version, body });
const region = (page: Page) => page.getByRole("region", { name: "Update" });
const bannerText = async (page: Page) => (await region(page).innerText()).replace(/\n+/g, "\n");

async function openWithUpdate(replies: Record<string, Reply>, options?: Parameters<typeof app.open>[1]) {
  const opened = await app.open({ ...signedInReplies, "plugin:updater|check": offer(), ...replies }, options);
  await opened.page.getByRole("heading", { name: "Welcome back" }).waitFor();
  return opened;
}

describe("the banner's own check", () => {
  test("opens with Checking for updates... and then offers the version with its notes", async () => {
    const { page, shell } = await openWithUpdate({});
    await expect.poll(() => shell.count("plugin:updater|check")).toBe(2);
    await page.getByText("Update available — version 0.2.0").waitFor();
    await page.getByText("Faster sync").waitFor();
  });

  test.each<[string, Reply]>([
    ["finds nothing newer", ok(null)],
    ["finds an empty version", ok({ rid: 1, version: "", body: null })],
    ["hears 404 from the feed", fail("Request failed: 404 Not Found")],
  ])("closes silently when it %s", async (_, second) => {
    const { page, shell } = await openWithUpdate({}, { hold: ["plugin:updater|check"] });
    await shell.release("plugin:updater|check", offer());
    await region(page).getByText("Checking for updates...").waitFor();
    await shell.release("plugin:updater|check", second);
    await expect.poll(() => region(page).count()).toBe(0);
  });

  test("a failed check shows its text, and Retry brings the offer back", async () => {
    const { page, shell } = await openWithUpdate({}, { hold: ["plugin:updater|check"] });
    await shell.release("plugin:updater|check", offer());
    await region(page).getByText("Checking for updates...").waitFor();
    await shell.release("plugin:updater|check", fail("connection reset"));
    await expect.poll(() => bannerText(page)).toContain("Update check failed\nconnection reset");
    await page.getByRole("button", { name: "Retry" }).click();
    await region(page).getByText("Checking for updates...").waitFor();
    await shell.release("plugin:updater|check", offer("0.2.1", ""));
    await page.getByText("Update available — version 0.2.1").waitFor();
    expect(await bannerText(page)).not.toContain("Faster sync");
  });
});

describe("Update Now", () => {
  test("downloads and installs with a fresh check, then shows the success state", async () => {
    const { page, shell } = await openWithUpdate({ "plugin:updater|download_and_install": ok(null) });
    await shell.hold("plugin:updater|download_and_install");
    await page.getByRole("button", { name: "Update Now" }).click();
    await page.getByRole("button", { name: "Downloading..." }).waitFor();
    expect(await page.getByRole("button", { name: "Downloading..." }).isDisabled()).toBe(true);
    expect(await shell.count("plugin:updater|check")).toBe(3);
    await shell.release("plugin:updater|download_and_install");
    await expect.poll(() => bannerText(page)).toContain("Update downloaded successfully\nThe app will restart to complete the installation");
  });

  test.each<[string, Reply, string]>([
    ["a text failure shows as it is", fail("signature mismatch"), "signature mismatch"],
    ["any other failure reads Failed to install update", fail({ code: 2 }), "Failed to install update"],
  ])("%s", async (_, failure, text) => {
    const { page } = await openWithUpdate({ "plugin:updater|download_and_install": failure });
    await page.getByRole("button", { name: "Update Now" }).click();
    await expect.poll(() => bannerText(page)).toContain(`Update check failed\n${text}`);
    await page.getByRole("button", { name: "Retry" }).waitFor();
  });

  test("a fresh check that finds nothing says so and closes the banner instead of spinning for ever", async () => {
    const { page, shell } = await openWithUpdate({});
    await page.getByRole("button", { name: "Update Now" }).waitFor();
    await shell.reply("plugin:updater|check", ok(null));
    await page.getByRole("button", { name: "Update Now" }).click();
    await region(page).getByText("You're already on the latest version!").waitFor();
    await expect.poll(() => region(page).count()).toBe(0);
  });

  test("closing while downloading hides the banner at once", async () => {
    const { page, shell } = await openWithUpdate({ "plugin:updater|download_and_install": ok(null) });
    await shell.hold("plugin:updater|download_and_install");
    await page.getByRole("button", { name: "Update Now" }).click();
    await page.getByRole("button", { name: "Downloading..." }).waitFor();
    await region(page).getByRole("button", { name: "Close" }).click();
    expect(await region(page).count()).toBe(0);
  });
});

test("an update found before the sign-in is offered right after it", async () => {
  const { page } = await app.open({
    ...signedInReplies,
    check_auth: ok(null),
    "plugin:updater|check": offer(),
    login: ok({ email: "ann@example.com", user_id: null }),
  });
  await page.fill("#email", "ann@example.com");
  await page.fill("#password", "correct horse");
  await page.getByRole("button", { name: "Sign In" }).click();
  await page.getByText("Update available — version 0.2.0").waitFor();
});

test.each(["light", "dark"] as const)("screenshot of the banner states, %s", async (theme) => {
  const { page, shell } = await openWithUpdate({ "plugin:updater|download_and_install": fail("signature mismatch") }, { storedTheme: theme, colorScheme: theme });
  await page.getByText("Update available — version 0.2.0").waitFor();
  await screenshot(page, `banner-offer-${theme}`);
  await page.getByRole("button", { name: "Update Now" }).click();
  await page.getByRole("button", { name: "Retry" }).waitFor();
  await screenshot(page, `banner-error-${theme}`);
  await shell.reply("plugin:updater|download_and_install", ok(null));
  await page.getByRole("button", { name: "Retry" }).click();
  await page.getByRole("button", { name: "Update Now" }).click();
  await page.getByText("Update downloaded successfully").waitFor();
  await screenshot(page, `banner-downloaded-${theme}`);
});
