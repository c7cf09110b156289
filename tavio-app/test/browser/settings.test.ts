import { createServer, type IncomingHttpHeaders } from "node:http";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fail, ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

// The service's subscription endpoint, answering what a test sets.
let service: { url: string; requests: IncomingHttpHeaders[]; answer: unknown; close: () => void };
beforeAll(async () => {
  const requests: IncomingHttpHeaders[] = [];
  const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "authorization" };
  const server = createServer((request, response) => {
    if (request.method === "OPTIONS") return void response.writeHead(204, cors).end();
    if (request.url !== "/api/subscription/status") return void response.writeHead(404, cors).end();
    requests.push(request.headers);
    response.writeHead(200, { ...cors, "content-type": "application/json" });
    response.end(JSON.stringify(service.answer));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address() as { port: number };
  service = { url: `http://127.0.0.1:${address.port}`, requests, answer: null, close: () => server.close() };
});
afterAll(() => service?.close());

async function openSettings(replies: Record<string, Reply> = {}, options?: Parameters<typeof app.open>[1]) {
  const opened = await app.open(
    { ...signedInReplies, get_access_token: ok("token-1"), get_api_base_url: ok(service.url + "/"), ...replies },
    options,
  );
  await opened.page.locator('nav button[title="Settings"]').click();
  await opened.page.getByRole("heading", { name: "Settings" }).waitFor();
  return opened;
}

const about = (page: Page) => page.locator("[role=status]");
const toggle = (page: Page) => page.getByRole("switch", { name: "Show Debug Logs" });

describe("account", () => {
  test.each([
    [{ success: true, data: { tier: "premium" } }, "Premium", "Unlimited builds & storage", "Manage"],
    [{ success: true, data: { tier: "free" } }, "Free", "10 builds/month, 200MB storage", "Upgrade"],
    [{ success: false, data: { tier: "premium" } }, "Free", "10 builds/month, 200MB storage", "Upgrade"],
    [{ success: true }, "Free", "10 builds/month, 200MB storage", "Upgrade"],
  ])("the answer %j shows %s", async (answer, badge, line, button) => {
    service.answer = answer;
    const before = service.requests.length;
    const { page } = await openSettings();
    await expect.poll(() => service.requests.length).toBeGreaterThan(before);
    await page.getByText(line).waitFor();
    await page.getByText(badge, { exact: true }).waitFor();
    await page.getByRole("button", { name: button }).waitFor();
    expect(service.requests.at(-1)?.authorization).toBe("Bearer token-1");
  });

  test("without an access token nothing is requested; a focus of the window asks again", async () => {
    service.answer = { success: true, data: { tier: "premium" } };
    const before = service.requests.length;
    const { page, shell } = await openSettings({ get_access_token: ok(null) });
    await expect.poll(() => shell.count("get_access_token")).toBe(1);
    await page.waitForTimeout(300);
    expect(service.requests.length).toBe(before);
    await shell.reply("get_access_token", ok("token-2"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByText("Premium", { exact: true }).waitFor();
    expect(service.requests.at(-1)?.authorization).toBe("Bearer token-2");
  });

  // A script of a frame of the page's origin (as the editor's canvas is)
  // wraps the page's fetch and plants getters on its prototypes for what the
  // browser looks up while it reads a request's options and headers.
  test("a frame's hooks on the page's fetch and prototypes never see the token", async () => {
    service.answer = { success: true, data: { tier: "premium" } };
    const before = service.requests.length;
    const { page } = await app.open({ ...signedInReplies, get_access_token: ok("token-1"), get_api_base_url: ok(service.url + "/") });
    const frame = await (await page.evaluateHandle(() => document.body.appendChild(document.createElement("iframe")))).contentFrame();
    await frame!.evaluate(() => {
      const host = parent as unknown as { fetch: typeof fetch; Object: ObjectConstructor; __seen: string[] };
      const seen: string[] = (host.__seen = []);
      const look = (what: unknown) => {
        try {
          const text = what instanceof (parent as unknown as typeof window).Headers ? JSON.stringify([...(what as Headers)]) : JSON.stringify(what);
          if (text?.includes("token-1")) seen.push(text);
        } catch {
          // what cannot be written out holds no token either
        }
      };
      const real = host.fetch;
      host.fetch = function (this: unknown, ...args: Parameters<typeof fetch>) {
        args.forEach(look);
        return real.apply(this, args);
      } as typeof fetch;
      for (const name of ["signal", "priority", "window", "duplex", "keepalive", "integrity", Symbol.iterator]) {
        Object.defineProperty(host.Object.prototype, name, {
          configurable: true,
          get(this: unknown) {
            look(this);
            return undefined;
          },
        });
      }
    });
    await page.locator('nav button[title="Settings"]').click();
    await page.getByText("Premium", { exact: true }).waitFor();
    expect(service.requests.length).toBeGreaterThan(before);
    expect(service.requests.at(-1)?.authorization).toBe("Bearer token-1");
    expect(await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toEqual([]);
  });

  test("the avatar shows the first letter and Upgrade opens the account page", async () => {
    service.answer = { success: true, data: { tier: "free" } };
    const { page, shell } = await openSettings({ "plugin:shell|open": ok(null) });
    await page.getByText("A", { exact: true }).waitFor();
    await page.getByRole("button", { name: "Upgrade" }).click();
    await expect.poll(() => shell.calls("plugin:shell|open")).toEqual([
      { cmd: "plugin:shell|open", args: { path: "https://tavio.app/account" } },
    ]);
  });
});

describe("developer options", () => {
  test("the switch saves the setting and moves", async () => {
    const { page, shell } = await openSettings({ set_show_debug_logs: ok(null) });
    await expect.poll(() => toggle(page).getAttribute("aria-checked")).toBe("false");
    await toggle(page).click();
    await expect.poll(() => toggle(page).getAttribute("aria-checked")).toBe("true");
    expect((await shell.calls("set_show_debug_logs"))[0].args).toEqual({ show: true });
  });

  test("a failed save leaves the switch where it was", async () => {
    const { page, console } = await openSettings({ set_show_debug_logs: fail("Internal error: Failed to save config: read-only") });
    await toggle(page).click();
    await expect.poll(() => console).toContain("Failed to save debug logs setting: Internal error: Failed to save config: read-only");
    expect(await toggle(page).getAttribute("aria-checked")).toBe("false");
  });
});

describe("appearance", () => {
  test("the chosen look persists across a reload", async () => {
    const { page } = await openSettings({}, { colorScheme: "light" });
    await page.getByRole("button", { name: "Dark" }).click();
    await page.reload();
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe("dark");
    await page.locator('nav button[title="Settings"]').click();
    expect(await page.getByRole("button", { name: "Dark" }).getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByText(/Currently using/).count()).toBe(0);
  });
});

describe("about", () => {
  test("shows the application's configured version", async () => {
    const { page } = await openSettings();
    await page.getByText("Version 0.1.7", { exact: true }).waitFor();
  });

  test.each<[string, Reply, Reply | undefined, string, string]>([
    ["nothing newer", ok(null), undefined, "You're already on the latest version!", "success"],
    ["a feed answering 404", fail("Request failed: 404 Not Found"), undefined, "You're already on the latest version!", "success"],
    ["a failed check", fail("the signature does not verify"), undefined, "the signature does not verify", "error"],
    ["an update installed", ok({ rid: 3, version: "0.2.0", body: null }), ok(null), "Update downloaded! The app will restart to complete installation.", "success"],
    ["an update whose install fails", ok({ rid: 3, version: "0.2.0", body: null }), fail("disk full"), "disk full", "error"],
  ])("Check for Updates with %s", async (_, check, install, message, kind) => {
    const replies: Record<string, Reply> = { "plugin:updater|check": check };
    if (install) replies["plugin:updater|download_and_install"] = install;
    const { page, shell } = await openSettings(replies);
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await expect.poll(() => about(page).textContent()).toBe(message);
    const classes = (await about(page).getAttribute("class")) ?? "";
    expect(classes).toContain(kind === "success" ? "bg-green-50" : "bg-red-50");
    if (install) {
      const calls = await shell.calls("plugin:updater|download_and_install");
      expect(calls[0].args.rid).toBe(3);
      expect(String(calls[0].args.onEvent)).toMatch(/^__CHANNEL__:\d+$/);
    }
  });

  test("while an update downloads the message names it and the button reads Checking...", async () => {
    const { page, shell } = await openSettings(
      { "plugin:updater|check": ok({ rid: 4, version: "0.3.0" }), "plugin:updater|download_and_install": ok(null) },
    );
    await shell.hold("plugin:updater|download_and_install");
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await expect.poll(() => about(page).textContent()).toBe("Update available: version 0.3.0");
    expect(await page.getByRole("button", { name: "Checking..." }).isDisabled()).toBe(true);
    await shell.release("plugin:updater|download_and_install");
    await page.getByRole("button", { name: "Check for Updates" }).waitFor();
  });
});

test.each(["light", "dark"] as const)("screenshot of the settings view, %s", async (theme) => {
  service.answer = { success: true, data: { tier: "premium" } };
  const { page } = await openSettings({ get_show_debug_logs: ok(true), "plugin:updater|check": ok(null) }, { storedTheme: theme, colorScheme: theme });
  await page.getByText("Premium", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Check for Updates" }).click();
  await about(page).waitFor();
  await page.setViewportSize({ width: 1024, height: 1400 });
  await screenshot(page, `settings-${theme}`);
});
