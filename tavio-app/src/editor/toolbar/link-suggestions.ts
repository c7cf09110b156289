import type { PageOption } from "../page-options";

export function filterLinkSuggestions(text: string, options: readonly PageOption[]): PageOption[] {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return [...options];
  const withSlash = wanted.startsWith("/") ? wanted : "/" + wanted;
  return options.filter((option) => {
    const value = option.value.toLowerCase();
    return value.startsWith(wanted) || value.startsWith(withSlash);
  });
}
