import { describe, expect, test } from "vitest";
import { formProblem, signInMessage, type AuthMode } from "./auth-form";

describe("checks before sending", () => {
  test.each<[AuthMode, string, string, string | null]>([
    ["login", "1234567", "", "Password must be at least 8 characters"],
    ["login", "12345678", "", null],
    ["login", "12345678", "something else", null],
    ["signup", "abc", "abd", "Passwords do not match"],
    ["signup", "abcdefgh", "abcdefgx", "Passwords do not match"],
    ["signup", "abc", "abc", "Password must be at least 8 characters"],
    ["signup", "abcdefgh", "abcdefgh", null],
    // Length counts UTF-16 code units: four emoji are eight units.
    ["login", "😀😀😀😀", "", null],
    ["login", "😀😀😀", "", "Password must be at least 8 characters"],
    ["login", "", "", "Password must be at least 8 characters"],
  ])("%s with %j / %j", (mode, password, confirmation, problem) => {
    expect(formProblem(mode, password, confirmation)).toBe(problem);
  });
});

describe("failure messages", () => {
  test.each([
    ["Invalid credentials", "Invalid email or password"],
    ["Email already exists", "An account with this email already exists"],
    ["Weak password: too short", "Password is too weak. Use at least 8 characters with mixed case and numbers."],
    ["Network error: connection refused", "Unable to connect to server. Please check your connection."],
    ["Server error: Network unreachable upstream", "Unable to connect to server. Please check your connection."],
    ["Server error: Invalid credentials and Weak password", "Invalid email or password"],
    ["Server error: Email already exists; Network", "An account with this email already exists"],
    ["Server error: 500 - boom", "Server error: 500 - boom"],
    ["invalid credentials", "invalid credentials"],
    ["network error", "network error"],
    ["Command login not found", "Command login not found"],
  ])("%j shows %j", (text, message) => {
    expect(signInMessage(text)).toBe(message);
  });
});
