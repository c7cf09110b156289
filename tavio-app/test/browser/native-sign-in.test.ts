import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startNativeHost, type NativeHost } from "./support/native-host";
import { openNativePage } from "./support/native-page";
import { appSuite } from "./support/suite";

const app = appSuite();
let native: NativeHost;

beforeAll(async () => {
  native = await startNativeHost();
});
afterAll(async () => {
  await native?.close();
});

const openPage = () => openNativePage(app.browser(), app.url(), native);

async function submit(page: Page, email: string, password: string, button: string) {
  await page.fill("#email", email);
  await page.fill("#password", password);
  if (button === "Create Account") await page.fill("#confirmPassword", password);
  await page.getByRole("button", { name: button }).click();
}

test("signs up, out and in again through the native half against the service", async () => {
  const page = await openPage();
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

test("signing in while the service cannot be reached says to check the connection", async () => {
  const unreachable = await startNativeHost("headless", { apiBaseUrl: "http://127.0.0.1:9" });
  try {
    const page = await openNativePage(app.browser(), app.url(), unreachable);
    await submit(page, "e2e@example.com", "long enough 1", "Sign In");
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Unable to connect to server. Please check your connection.");
    await page.context().close();
  } finally {
    await unreachable.close();
  }
});
