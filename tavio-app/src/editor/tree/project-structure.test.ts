import { describe, expect, test } from "vitest";
import { fileInstructions, folderInstructions, isIgnored, matchesIgnorePattern } from "./project-structure";

describe("matchesIgnorePattern", () => {
  test.each([
    ["post.draft.md", "*.draft.md", true],
    ["/post.draft.md", "*.draft.md", true],
    ["blog/post.draft.md", "*.draft.md", false],
    ["blog/post.draft.md", "**/*.draft.md", true],
    ["post.draft.md", "**/*.draft.md", false],
    ["drafts/a/b.md", "drafts/**", true],
    ["drafts", "drafts/**", false],
    ["Post.md", "post.md", false],
    ["a/b", "a?b", true],
    ["postXdraft", "post.draft", false],
    ["a+b(1).md", "a+b(1).md", true],
  ])("%s against %s", (path, pattern, matches) => {
    expect(matchesIgnorePattern(path, pattern)).toBe(matches);
  });
});

describe("ignore flags and instructions", () => {
  const structure = {
    files: { "/blog": { ignore: true }, "/blog/post.md": { ignore: null, instructions: "bold" } },
    folders: { "/": { instructions: "home" }, "/blog": { instructions: null } },
    ignorePatterns: ["*.tmp"],
  };

  test.each([
    ["blog", true],
    ["blog/post.md", false],
    ["x.tmp", true],
    ["/x.tmp", true],
    ["keep.md", false],
  ])("%s ignored: %s", (path, ignored) => {
    expect(isIgnored(structure, path)).toBe(ignored);
  });

  test("nothing is ignored and nothing has instructions before the first load", () => {
    expect(isIgnored(null, "blog")).toBe(false);
    expect(folderInstructions(null, null)).toBeNull();
    expect(fileInstructions(null, "blog/post.md")).toBeNull();
  });

  test("the home page's instructions live under the folder key /", () => {
    expect(folderInstructions(structure, null)).toBe("home");
    expect(folderInstructions(structure, "")).toBe("home");
    expect(folderInstructions(structure, "blog")).toBeNull();
    expect(fileInstructions(structure, "blog/post.md")).toBe("bold");
  });
});
