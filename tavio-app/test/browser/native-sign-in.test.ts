import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { appSuite } from "./support/suite";
import { openContext } from "./support/chromium";

const app = appSuite();
let native: NativeHost;

beforeAll(async () => {
  native = await startNativeHost();
});
afterAll(async () => {
  await native?.close();
});

// The page's shell interface carries application commands to the native host;
// the shell's own facilities, which the headless host lacks, answer as a shell
// with no update and no events would.
function forwardingShell() {
  let lastId = 0;
  const forward = (window as any).__nativeInvoke as (cmd: string, args: unknown) => Promise<{ ok: boolean; value: unknown }>;
  Object.defineProperty(window, "__TAVIO_IPC__", {
    value: Object.freeze({
      async invoke(cmd: string, args: Record<string, unknown> = {}) {
        if (cmd === "plugin:event|listen") return ++lastId;
        if (cmd === "plugin:event|unlisten" || cmd === "plugin:updater|check") return null;
        const reply = await forward(cmd, args);
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      transformCallback: () => ++lastId,
      unregisterCallback: () => {},
    }),
  });
}

async function openNativePage(): Promise<Page> {
  const context = await openContext(app.browser());
  await context.exposeFunction("__nativeInvoke", (cmd: string, args: unknown) => native.invoke(cmd, args));
  await context.addInitScript(forwardingShell);
  const page = await context.newPage();
  await page.goto(app.url() + "/index.html");
  return page;
}

async function submit(page: Page, email: string, password: string, button: string) {
  await page.fill("#email", email);
  await page.fill("#password", password);
  if (button === "Create Account") await page.fill("#confirmPassword", password);
  await page.getByRole("button", { name: button }).click();
}

test("signs up, out and in again through the native half against the service", async () => {
  const page = await openNativePage();
  await page.getByRole("button", { name: "Sign up" }).click();
  await submit(page, "e2e@example.com", "long enough 1", "Create Account");
  await page.getByText("e2e@example.com", { exact: true }).waitFor();

  await page.locator('nav button[title="Settings"]').click();
  await page.getByRole("button", { name: "Sign Out" }).click();
  await page.locator("#email").waitFor();

  await submit(page, "e2e@example.com", "wrong password", "Sign In");
  await expect.poll(() => page.getByRole("alert").textContent()).toBe("Invalid email or password");

  await submit(page, "e2e@example.com", "long enough 1", "Sign In");
  await page.getByText("e2e@example.com", { exact: true }).waitFor();
  expect(await native.invoke("check_auth", {})).toEqual({ ok: true, value: { email: "e2e@example.com", user_id: expect.any(String) } });
  await page.context().close();
});
