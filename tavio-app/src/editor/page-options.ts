// The pages a link can point to: one per folder that holds a page source.

export interface PageOption {
  value: string;
  label: string;
}

const PAGE_FILES = ["_page.txt", "index.html", "index.md"];
const SKIPPED_PREFIXES = ["_site/", "_system/", "."];

function isPageSource(path: string): boolean {
  return PAGE_FILES.some((name) => path === name || path.endsWith("/" + name));
}

export function pageOptions(files: readonly { path: string }[]): PageOption[] {
  const values = new Set<string>();
  for (const { path } of files) {
    if (SKIPPED_PREFIXES.some((prefix) => path.startsWith(prefix)) || !isPageSource(path)) continue;
    const slash = path.lastIndexOf("/");
    const folder = slash < 0 ? "" : path.slice(0, slash);
    values.add("/" + folder);
  }
  values.delete("/");
  const others = [...values].sort((a, b) => a.localeCompare(b)).map((value) => ({ value, label: value }));
  return [{ value: "/", label: "Home" }, ...others];
}
