import { describe, expect, test } from "vitest";
import { avatarLetter, planOf, subscriptionUrl, tierOf } from "./settings-rules";
import { meansNoUpdate, updateFailureText } from "./update-texts";

describe("plan badge", () => {
  test.each([
    ["premium", "Premium", "Unlimited builds & storage", "Manage"],
    ["free", "Free", "10 builds/month, 200MB storage", "Upgrade"],
    ["Premium", "Free", "10 builds/month, 200MB storage", "Upgrade"],
    ["pro", "Free", "10 builds/month, 200MB storage", "Upgrade"],
    ["", "Free", "10 builds/month, 200MB storage", "Upgrade"],
  ])("tier %j", (tier, badge, line, accountButton) => {
    expect(planOf(tier)).toEqual({ badge, line, accountButton });
  });
});

describe("subscription answer", () => {
  test.each<[unknown, string | null]>([
    [{ success: true, data: { tier: "premium" } }, "premium"],
    [{ success: true, data: { tier: "free", builds: 3 } }, "free"],
    [{ success: true, data: {} }, ""],
    [{ success: false, data: { tier: "premium" } }, null],
    [{ success: true }, null],
    [{ success: true, data: null }, null],
    [{ success: "true", data: { tier: "premium" } }, null],
    [null, null],
    ["premium", null],
  ])("%j gives %j", (answer, tier) => {
    expect(tierOf(answer)).toBe(tier);
  });

  test.each([
    ["https://api.tavio.app", "https://api.tavio.app/api/subscription/status"],
    ["http://127.0.0.1:8080//", "http://127.0.0.1:8080/api/subscription/status"],
  ])("request address from %s", (base, url) => {
    expect(subscriptionUrl(base)).toBe(url);
  });
});

test.each([
  ["ann@example.com", "A"],
  ["écrit@example.com", "É"],
  ["", ""],
])("avatar of %j is %j", (email, letter) => {
  expect(avatarLetter(email)).toBe(letter);
});

describe("update failures", () => {
  test.each<[unknown, string, boolean]>([
    ["Request failed: 404 Not Found", "Request failed: 404 Not Found", true],
    ["signature does not verify", "signature does not verify", false],
    [new Error("HTTP 404"), "Error: HTTP 404", true],
    [{ code: 5 }, "[object Object]", false],
  ])("%j", (failure, text, noUpdate) => {
    expect(updateFailureText(failure)).toBe(text);
    expect(meansNoUpdate(updateFailureText(failure))).toBe(noUpdate);
  });
});
