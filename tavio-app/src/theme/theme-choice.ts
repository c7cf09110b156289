export type ThemeChoice = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export const THEME_STORAGE_KEY = "tavio-theme";
export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

// Only the three words count; no entry or any other word is "system".
export function readChoice(stored: string | null): ThemeChoice {
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "system";
}

export function resolveTheme(choice: ThemeChoice, systemIsDark: boolean): ResolvedTheme {
  if (choice === "system") return systemIsDark ? "dark" : "light";
  return choice;
}
