export type AuthMode = "login" | "signup";

// The reason a form is not sent, checked in this order; null when it may be sent.
export function formProblem(mode: AuthMode, password: string, confirmation: string): string | null {
  if (mode === "signup" && password !== confirmation) return "Passwords do not match";
  if (password.length < 8) return "Password must be at least 8 characters";
  return null;
}

const messages: [string, string][] = [
  ["Invalid credentials", "Invalid email or password"],
  ["Email already exists", "An account with this email already exists"],
  ["Weak password", "Password is too weak. Use at least 8 characters with mixed case and numbers."],
  ["Network", "Unable to connect to server. Please check your connection."],
];

export function signInMessage(errorText: string): string {
  return messages.find(([part]) => errorText.includes(part))?.[1] ?? errorText;
}
