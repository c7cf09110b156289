import { expect, test } from "vitest";
import { isAuthError } from "./auth-error";

test.each<[unknown, boolean]>([
  ["Not authenticated", true],
  ["NOT AUTHENTICATED", true],
  ["Session expired", true],
  ["SESSION EXPIRED", true],
  ["Server error: Invalid refresh token", true],
  ["Server error: Refresh token expired", true],
  ["Server error: Request failed: 401 Unauthorized - {}", true],
  ["Server error: Request failed: 403 - forbidden", true],
  ["Server error: status 401", true],
  ["(403)", true],
  [new Error("Not authenticated"), true],
  [new TypeError("request failed: 401"), true],
  ["No folder selected", false],
  ["Network error: connection refused", false],
  ["Internal error: File not found: report-2401.md", false],
  ["Sync failed: chunk 4031 missing", false],
  ["Server error: id a401b", false],
  ["Server error: 1403 items", false],
  ["", false],
  [null, false],
  [undefined, false],
])("%j -> %s", (failure, expected) => {
  expect(isAuthError(failure)).toBe(expected);
});
