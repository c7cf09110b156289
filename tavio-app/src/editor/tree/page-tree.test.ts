import { describe, expect, test } from "vitest";
import { buildTree, expandForSelection, toggleFolder, type TreeNode } from "./page-tree";

// name(kind) nesting, so a failure shows the whole shape.
const shape = (node: TreeNode): unknown =>
  node.isFolder ? { [node.name + "/"]: node.children.map(shape) } : node.name;

describe("buildTree", () => {
  test("folders before files, each group by name", () => {
    const root = buildTree([{ path: "e.md" }, { path: "a/d.md" }, { path: "a/b/c.md" }]);
    expect(root.children.map(shape)).toEqual([{ "a/": [{ "b/": ["c.md"] }, "d.md"] }, "e.md"]);
    expect(root.children[0].children[0].path).toBe("a/b");
    expect(root.children[0].children[0].children[0].path).toBe("a/b/c.md");
  });

  test("a file and a folder of the same name stand side by side", () => {
    const root = buildTree([{ path: "blog" }, { path: "blog/post.md" }]);
    expect(root.children.map(shape)).toEqual([{ "blog/": ["post.md"] }, "blog"]);
  });

  test("no files give an empty root", () => {
    expect(buildTree([])).toEqual({ name: "", path: "", isFolder: true, children: [] });
  });
});

describe("page-tree state", () => {
  test("selecting a folder opens it, and selecting the home page leaves it open", () => {
    let expanded = expandForSelection(new Set(), "a/b");
    expect([...expanded]).toEqual(["a/b"]);
    expanded = expandForSelection(expanded, null);
    expect([...expanded]).toEqual(["a/b"]);
  });

  test("toggling opens and closes", () => {
    const open = toggleFolder(new Set(), "a");
    expect(open.has("a")).toBe(true);
    expect(toggleFolder(open, "a").has("a")).toBe(false);
  });
});
