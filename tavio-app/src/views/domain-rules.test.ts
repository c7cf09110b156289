import { describe, expect, test } from "vitest";
import {
  customDomainProblem,
  isTakenText,
  normaliseCustomDomain,
  subdomainFieldText,
  subdomainProblem,
} from "./domain-rules";

const pattern = "Subdomain can only contain lowercase letters, numbers, and hyphens (not at start/end)";
const hostMessage = "Custom domain must be a valid hostname (e.g., www.example.com)";

describe("subdomain field", () => {
  test.each([
    ["My Site.Blog", "mysiteblog"],
    ["a_b-c", "ab-c"],
    ["ÄBC", "bc"],
    ["  x9  ", "x9"],
  ])("%j is kept as %j", (typed, kept) => {
    expect(subdomainFieldText(typed)).toBe(kept);
  });
});

describe("subdomain rules", () => {
  test.each<[string, string | null]>([
    ["", "Please enter a subdomain"],
    ["ab", "Subdomain must be at least 3 characters"],
    ["abc", null],
    ["a".repeat(32), null],
    ["a".repeat(33), "Subdomain must be 32 characters or less"],
    ["-abc", pattern],
    ["abc-", pattern],
    ["a--b", null],
    ["my-site-2", null],
    ["--", "Subdomain must be at least 3 characters"],
  ])("%j", (value, problem) => {
    expect(subdomainProblem(value)).toBe(problem);
  });
});

describe("custom domain normalisation", () => {
  test.each([
    ["HTTPS://Www.Example.COM:8443/path?q=1", "www.example.com"],
    ["example.com.", "example.com"],
    ["http://example.com./", "example.com"],
    ["  Exa mple.com ", "example.com"],
    ["*.example.com", "*.example.com"],
    ["", ""],
    ["://", "://"],
    ["example.com..", "example.com."],
  ])("%j is sent as %j", (typed, sent) => {
    expect(normaliseCustomDomain(typed)).toBe(sent);
  });
});

describe("custom domain rules", () => {
  test.each<[string, string | null]>([
    ["", "Please enter a custom domain"],
    ["*.example.com", "Wildcard domains are not supported"],
    ["*.", "Wildcard domains are not supported"],
    ["tavio.app", "Custom domains cannot be on tavio.app"],
    ["blog.tavio.app", "Custom domains cannot be on tavio.app"],
    ["mytavio.app", null],
    ["localhost", hostMessage],
    [`${"a".repeat(64)}.com`, hostMessage],
    [`${"a".repeat(63)}.com`, null],
    ["-bad.com", hostMessage],
    ["bad-.com", hostMessage],
    ["good-name.co.uk", null],
    ["under_score.com", hostMessage],
    [`${"a.".repeat(126)}co`, hostMessage],
  ])("%j", (value, problem) => {
    expect(customDomainProblem(value)).toBe(problem);
  });
});

test.each([
  ["Server error: Subdomain already taken", true],
  ["Server error: Domain exists", true],
  ["Server error: that name EXISTS", false],
  ["Server error: Already Taken", false],
  ["Network error: refused", false],
])("claim failure %j means taken: %s", (text, taken) => {
  expect(isTakenText(text)).toBe(taken);
});
