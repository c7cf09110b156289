import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import {
  DARK_SCHEME_QUERY,
  THEME_STORAGE_KEY,
  readChoice,
  resolveTheme,
  type ResolvedTheme,
  type ThemeChoice,
} from "./theme-choice";

export interface ThemeValue {
  theme: ThemeChoice;
  resolvedTheme: ResolvedTheme;
  setTheme: (choice: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

function storedWord(): string | null {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

const systemIsDark = () => matchMedia(DARK_SCHEME_QUERY).matches;

function applyToRoot(theme: ResolvedTheme) {
  document.documentElement.setAttribute("data-theme", theme);
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setChoice] = useState<ThemeChoice>(() => readChoice(storedWord()));
  const [resolvedTheme, setResolved] = useState<ResolvedTheme>(() => resolveTheme(theme, systemIsDark()));

  // After the first render: replaces whatever the page's inline script wrote.
  useEffect(() => {
    applyToRoot(resolvedTheme);
  }, []);

  useEffect(() => {
    const query = matchMedia(DARK_SCHEME_QUERY);
    const onChange = () => {
      if (theme !== "system") return;
      const next = resolveTheme("system", query.matches);
      setResolved(next);
      applyToRoot(next);
    };
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, [theme]);

  const setTheme = useCallback((choice: ThemeChoice) => {
    try {
      localStorage.setItem(THEME_STORAGE_KEY, choice);
    } catch (failure) {
      console.error("Saving the theme failed:", failure);
    }
    setChoice(choice);
    const next = resolveTheme(choice, systemIsDark());
    setResolved(next);
    applyToRoot(next);
  }, []);

  const value = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (value === null) throw new Error("useTheme must be used within a ThemeProvider");
  return value;
}
