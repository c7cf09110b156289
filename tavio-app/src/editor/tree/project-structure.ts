// What the page tree reads of the project-structure document: ignore flags,
// ignore patterns and instructions. Keys carry a leading "/"; tree paths do not.

export interface StructureEntry {
  ignore?: boolean | null;
  instructions?: string | null;
}

export interface ProjectStructure {
  files?: Record<string, StructureEntry | undefined>;
  folders?: Record<string, StructureEntry | undefined>;
  ignorePatterns?: string[];
}

const withLeadingSlash = (path: string) => (path.startsWith("/") ? path : "/" + path);

// "*" stays within one folder, "**" crosses folders, "?" is any one character.
export function ignorePatternToRegExp(pattern: string): RegExp {
  const placeholder = "\u0000";
  const source = pattern
    .replace(/[.+^${}()|[\]\\]/g, "\\$&")
    .replace(/\*\*/g, placeholder)
    .replace(/\*/g, "[^/]*")
    .replace(new RegExp(placeholder, "g"), ".*")
    .replace(/\?/g, ".");
  return new RegExp(`^${source}$`);
}

export function matchesIgnorePattern(path: string, pattern: string): boolean {
  return ignorePatternToRegExp(pattern).test(path.startsWith("/") ? path.slice(1) : path);
}

export function isIgnored(structure: ProjectStructure | null, path: string): boolean {
  if (!structure) return false;
  const key = withLeadingSlash(path);
  if (structure.files?.[key]?.ignore === true) return true;
  return (structure.ignorePatterns ?? []).some((pattern) => matchesIgnorePattern(key, pattern));
}

export function folderInstructions(structure: ProjectStructure | null, path: string | null): string | null {
  if (!structure) return null;
  const key = path ? withLeadingSlash(path) : "/";
  return structure.folders?.[key]?.instructions ?? null;
}

export function fileInstructions(structure: ProjectStructure | null, path: string): string | null {
  if (!structure) return null;
  return structure.files?.[withLeadingSlash(path)]?.instructions ?? null;
}
