import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { fail, ok, signedOutReplies } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

async function fillSignIn(page: Page, email: string, password: string) {
  await page.fill("#email", email);
  await page.fill("#password", password);
}

const banner = (page: Page) => page.getByRole("alert");

describe("loading screen", () => {
  test("shows the logo and a spinner until the sign-in check settles", async () => {
    const { page, shell } = await app.open(signedOutReplies, { hold: ["check_auth"] });
    await expect.poll(() => page.locator("img[alt=Tavio]").count()).toBe(1);
    expect(await page.locator(".animate-spin").count()).toBe(1);
    expect(await page.locator("form").count()).toBe(0);
    await shell.release("check_auth");
    await page.getByRole("heading", { name: "Welcome back" }).waitFor();
    expect(await page.locator("#email").count()).toBe(1);
  });

  test("a failed sign-in check shows the sign-in view and logs the failure", async () => {
    const { page, console } = await app.open({ ...signedOutReplies, check_auth: fail("Internal error: boom") });
    await page.locator("#email").waitFor();
    expect(console).toContain("Auth check failed: Internal error: boom");
  });

  test("the sign-in check is asked once, as the page starts", async () => {
    const { page, shell } = await app.open(signedOutReplies);
    await page.locator("#email").waitFor();
    expect(await shell.count("check_auth")).toBe(1);
  });

  test("the sign-in check does not wait for the update check", async () => {
    const { page } = await app.open(signedOutReplies, { hold: ["plugin:updater|check"] });
    await page.locator("#email").waitFor();
  });
});

describe("sign-in", () => {
  test.each([
    ["Invalid credentials", "Invalid email or password"],
    ["Network error: connection refused", "Unable to connect to server. Please check your connection."],
    ["Server error: Request failed: 500 - upstream down", "Server error: Request failed: 500 - upstream down"],
  ])("a refusal %j shows %j and keeps the fields", async (failure, message) => {
    const { page } = await app.open({ ...signedOutReplies, login: fail(failure) });
    await fillSignIn(page, "ann@example.com", "correct horse");
    await page.getByRole("button", { name: "Sign In" }).click();
    await expect.poll(() => banner(page).textContent()).toBe(message);
    expect(await page.inputValue("#email")).toBe("ann@example.com");
    expect(await page.inputValue("#password")).toBe("correct horse");
  });

  test("a password of 7 characters is refused before anything is sent", async () => {
    const { page, shell } = await app.open(signedOutReplies);
    await fillSignIn(page, "ann@example.com", "1234567");
    await page.press("#password", "Enter");
    await expect.poll(() => banner(page).textContent()).toBe("Password must be at least 8 characters");
    expect(await shell.count("login")).toBe(0);
  });

  test("signs in with the fields as typed and shows the dashboard with the answered address", async () => {
    const { page, shell } = await app.open({ ...signedOutReplies, login: ok({ email: "Ann@Example.com", user_id: null }) });
    await fillSignIn(page, "Ann@Example.COM", "correct horse");
    await page.getByRole("button", { name: "Sign In" }).click();
    await page.getByText("Ann@Example.com", { exact: true }).waitFor();
    expect(await shell.calls("login")).toEqual([
      { cmd: "login", args: { email: "Ann@Example.COM", password: "correct horse" } },
    ]);
  });

  test("while the command runs every control is disabled and the button spins", async () => {
    const { page, shell } = await app.open({ ...signedOutReplies, login: fail("Invalid credentials") }, { hold: ["login"] });
    await fillSignIn(page, "ann@example.com", "correct horse");
    await page.getByRole("button", { name: "Sign In" }).click();
    await expect.poll(() => page.locator("#email").isDisabled()).toBe(true);
    expect(await page.locator("#password").isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Sign In" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Sign up" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Sign In" }).locator(".animate-spin").count()).toBe(1);
    await shell.release("login");
    await expect.poll(() => page.locator("#email").isDisabled()).toBe(false);
    expect(await banner(page).textContent()).toBe("Invalid email or password");
  });
});

describe("sign-up", () => {
  test.each([
    ["Email already exists", "An account with this email already exists"],
    ["Weak password: needs a digit", "Password is too weak. Use at least 8 characters with mixed case and numbers."],
  ])("a refusal %j shows %j", async (failure, message) => {
    const { page } = await app.open({ ...signedOutReplies, signup: fail(failure) });
    await page.getByRole("button", { name: "Sign up" }).click();
    await fillSignIn(page, "ann@example.com", "correct horse");
    await page.fill("#confirmPassword", "correct horse");
    await page.getByRole("button", { name: "Create Account" }).click();
    await expect.poll(() => banner(page).textContent()).toBe(message);
  });

  test("two different short passwords are told apart before their length", async () => {
    const { page, shell } = await app.open(signedOutReplies);
    await page.getByRole("button", { name: "Sign up" }).click();
    await fillSignIn(page, "ann@example.com", "abc");
    await page.fill("#confirmPassword", "abd");
    await page.getByRole("button", { name: "Create Account" }).click();
    await expect.poll(() => banner(page).textContent()).toBe("Passwords do not match");
    expect(await shell.count("signup")).toBe(0);
  });

  test("creates the account and signs in", async () => {
    const { page, shell } = await app.open({ ...signedOutReplies, signup: ok({ email: "new@example.com", user_id: "u-9" }) });
    await page.getByRole("button", { name: "Sign up" }).click();
    await page.getByRole("heading", { name: "Create an account" }).waitFor();
    await fillSignIn(page, "new@example.com", "long enough");
    await page.fill("#confirmPassword", "long enough");
    await page.getByRole("button", { name: "Create Account" }).click();
    await page.getByText("new@example.com", { exact: true }).waitFor();
    expect((await shell.calls("signup"))[0].args).toEqual({ email: "new@example.com", password: "long enough" });
  });

  test("switching modes empties the confirmation, keeps the rest and clears the banner", async () => {
    const { page } = await app.open(signedOutReplies);
    await page.getByRole("button", { name: "Sign up" }).click();
    await fillSignIn(page, "ann@example.com", "abc");
    await page.fill("#confirmPassword", "abd");
    await page.getByRole("button", { name: "Create Account" }).click();
    await banner(page).waitFor();
    await page.getByRole("button", { name: "Sign in" }).click();
    expect(await banner(page).count()).toBe(0);
    expect(await page.locator("#confirmPassword").count()).toBe(0);
    await page.getByRole("button", { name: "Sign up" }).click();
    expect(await page.inputValue("#confirmPassword")).toBe("");
    expect(await page.inputValue("#email")).toBe("ann@example.com");
    expect(await page.inputValue("#password")).toBe("abc");
  });
});

test.each(["light", "dark"] as const)("screenshot of the sign-in view, %s", async (theme) => {
  const { page } = await app.open({ ...signedOutReplies, login: fail("Invalid credentials") }, { storedTheme: theme, colorScheme: theme });
  await fillSignIn(page, "ann@example.com", "correct horse");
  await page.getByRole("button", { name: "Sign In" }).click();
  await banner(page).waitFor();
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await screenshot(page, `sign-in-${theme}`);
});
