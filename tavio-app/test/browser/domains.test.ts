import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { fail, ok, signedInReplies, type Reply } from "./support/fake-bridge";
import { screenshot } from "./support/page";
import { appSuite } from "./support/suite";

const app = appSuite();

const unclaimed = { ...signedInReplies, get_subdomain: ok(null), get_custom_domain: ok(null) };

async function openDomains(replies: Record<string, Reply>, options?: Parameters<typeof app.open>[1]) {
  const opened = await app.open(replies, options);
  await opened.page.locator('nav button[title="Domains"]').click();
  return opened;
}

const banners = (page: Page) => page.locator("[role=alert], [role=status]").allTextContents();
const submit = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

describe("subdomain", () => {
  test("typing keeps only lower-case letters, digits and hyphens", async () => {
    const { page } = await openDomains(unclaimed);
    await page.locator("#subdomain").pressSequentially("My Site.2-x_");
    expect(await page.inputValue("#subdomain")).toBe("mysite2-x");
  });

  test.each([
    ["ab", "Subdomain must be at least 3 characters"],
    ["a".repeat(33), "Subdomain must be 32 characters or less"],
    ["-abc", "Subdomain can only contain lowercase letters, numbers, and hyphens (not at start/end)"],
  ])("%j is refused before anything is sent", async (value, message) => {
    const { page, shell } = await openDomains(unclaimed);
    await page.fill("#subdomain", value);
    await submit(page, "Claim").click();
    await expect.poll(() => banners(page)).toEqual([message]);
    expect(await shell.count("claim_subdomain")).toBe(0);
  });

  test("a claim shows its notice, a Visit link and Change", async () => {
    const { page, shell } = await openDomains({ ...unclaimed, claim_subdomain: ok({ subdomain: "my-site", url: "https://my-site.tavio.app" }) });
    expect(await page.getByRole("link", { name: "Visit" }).count()).toBe(0);
    await page.fill("#subdomain", "my-site");
    await submit(page, "Claim").click();
    await expect.poll(() => banners(page)).toEqual(["Successfully claimed my-site.tavio.app"]);
    expect((await shell.calls("claim_subdomain"))[0].args).toEqual({ subdomain: "my-site" });
    expect(await page.getByRole("link", { name: "Visit" }).getAttribute("href")).toBe("https://my-site.tavio.app");
    await submit(page, "Change").waitFor();
  });

  test.each([
    ["Server error: Subdomain already taken", "This subdomain is already taken. Please try another."],
    ["Server error: name exists", "This subdomain is already taken. Please try another."],
    ["Server error: Request failed: 500 - down", "Server error: Request failed: 500 - down"],
  ])("a refused claim %j shows %j", async (failure, message) => {
    const { page } = await openDomains({ ...unclaimed, claim_subdomain: fail(failure) });
    await page.fill("#subdomain", "taken");
    await submit(page, "Claim").click();
    await expect.poll(() => banners(page)).toEqual([message]);
    expect(await page.inputValue("#subdomain")).toBe("taken");
  });

  test("a claim refused because the sign-in ended signs out", async () => {
    const { page } = await openDomains({ ...unclaimed, claim_subdomain: fail("Not authenticated") });
    await page.fill("#subdomain", "mine");
    await submit(page, "Claim").click();
    await page.locator("#email").waitFor();
  });
});

describe("custom domain", () => {
  test("the typed address is sent as its host name", async () => {
    const { page, shell } = await openDomains({
      ...unclaimed,
      claim_custom_domain: ok({ domain: "www.example.com", status: "pending", url: null, cname_target: "edge.tavio.app" }),
    });
    await page.fill("#custom-domain", "HTTPS://Www.Example.com:8443/blog");
    await submit(page, "Connect").click();
    await expect.poll(() => banners(page)).toEqual(["Successfully connected www.example.com"]);
    expect((await shell.calls("claim_custom_domain"))[0].args).toEqual({ domain: "www.example.com" });
    expect(await page.inputValue("#custom-domain")).toBe("https://www.example.com:8443/blog");
    await page.getByText("Point your domain's CNAME to edge.tavio.app. Status: pending").waitFor();
    expect(await page.getByRole("link", { name: "Visit" }).getAttribute("href")).toBe("https://www.example.com");
  });

  test.each([
    ["*.example.com", "Wildcard domains are not supported"],
    ["blog.tavio.app", "Custom domains cannot be on tavio.app"],
    ["localhost", "Custom domain must be a valid hostname (e.g., www.example.com)"],
  ])("%j is refused with %j", async (value, message) => {
    const { page, shell } = await openDomains(unclaimed);
    await page.fill("#custom-domain", value);
    await submit(page, "Connect").click();
    await expect.poll(() => banners(page)).toEqual([message]);
    expect(await shell.count("claim_custom_domain")).toBe(0);
  });

  test("a taken domain, and the sections stay apart", async () => {
    const { page } = await openDomains({ ...unclaimed, claim_custom_domain: fail("Server error: Domain already taken") });
    await page.fill("#subdomain", "ab");
    await submit(page, "Claim").click();
    await page.fill("#custom-domain", "example.com");
    await submit(page, "Connect").click();
    await expect.poll(() => banners(page)).toEqual([
      "Subdomain must be at least 3 characters",
      "This domain is already taken. Please try another.",
    ]);
  });

  test("without a target in the answer the hint names the default target and no status", async () => {
    const { page } = await openDomains({ ...unclaimed, get_custom_domain: ok({ domain: "example.org", status: null, url: null, cname_target: "" }) });
    await page.getByText("Point your domain's CNAME to cname.tavio.app.", { exact: true }).waitFor();
    expect(await page.inputValue("#custom-domain")).toBe("example.org");
    expect(await page.getByRole("link", { name: "Visit" }).getAttribute("href")).toBe("https://example.org");
  });
});

test("a failed load leaves empty fields and logs the failure", async () => {
  const { page, console } = await openDomains({ ...signedInReplies, get_custom_domain: fail("Network error: refused") });
  await submit(page, "Connect").waitFor();
  expect(await page.inputValue("#subdomain")).toBe("");
  await submit(page, "Claim").waitFor();
  expect(console).toContain("Failed to fetch subdomain: Network error: refused");
});

test.each(["light", "dark"] as const)("screenshot of the domains view, %s", async (theme) => {
  const { page } = await openDomains(
    {
      ...signedInReplies,
      get_custom_domain: ok({ domain: "www.example.com", status: "pending", url: null, cname_target: "cname.tavio.app" }),
      claim_subdomain: fail("Server error: Subdomain already taken"),
    },
    { storedTheme: theme, colorScheme: theme },
  );
  await page.fill("#subdomain", "blog");
  await page.press("#subdomain", "Enter");
  await expect.poll(() => banners(page)).toHaveLength(1);
  await screenshot(page, `domains-${theme}`);
});

test.each([
  ["a subdomain's notice", "#subdomain", "my-site", "Claim", "Change"],
  ["a subdomain's error", "#subdomain", "ab", "Claim", "Claim"],
  ["a custom domain's notice", "#custom-domain", "www.example.com", "Connect", "Change"],
])("%s takes its room without moving the form under the pointer", async (_, field, value, button, after) => {
  const { page } = await openDomains({
    ...unclaimed,
    claim_subdomain: ok({ subdomain: "my-site", url: "https://my-site.tavio.app" }),
    claim_custom_domain: ok({ domain: "www.example.com", status: "pending", url: null, cname_target: "cname.tavio.app" }),
  });
  await page.fill(field, value);
  // Heights below the view's heading, so that only the view's own layout counts.
  const below = async (locator: Locator) => {
    const heading = await page.getByRole("heading", { name: "Domains" }).boundingBox();
    return (await locator.boundingBox())!.y - heading!.y;
  };
  const before = await below(submit(page, button));
  const inputBefore = await below(page.locator(field));
  await submit(page, button).click();
  await page.locator("[role=alert], [role=status]").first().waitFor();
  await submit(page, after).waitFor();
  // A banner is 44 px and its gap 12 px: a shift of more than a pixel or two is the banner's.
  expect(Math.abs((await below(submit(page, after))) - before)).toBeLessThanOrEqual(2);
  expect(Math.abs((await below(page.locator(field))) - inputBefore)).toBeLessThanOrEqual(2);
});
