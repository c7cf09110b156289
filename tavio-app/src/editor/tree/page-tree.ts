// The synced files of the bound folder as a folder tree.

export interface TreeNode {
  name: string;
  // Segments from the top down to this node, joined by "/", no leading "/".
  path: string;
  isFolder: boolean;
  children: TreeNode[];
}

const compareNames = (a: TreeNode, b: TreeNode) => a.name.localeCompare(b.name);

function sortTree(node: TreeNode): void {
  node.children.sort((a, b) => (a.isFolder === b.isFolder ? compareNames(a, b) : a.isFolder ? -1 : 1));
  node.children.forEach(sortTree);
}

export function buildTree(files: readonly { path: string }[]): TreeNode {
  const root: TreeNode = { name: "", path: "", isFolder: true, children: [] };
  for (const { path } of files) {
    const segments = path.split("/");
    let node = root;
    segments.slice(0, -1).forEach((name, index) => {
      let folder = node.children.find((child) => child.isFolder && child.name === name);
      if (!folder) {
        folder = { name, path: segments.slice(0, index + 1).join("/"), isFolder: true, children: [] };
        node.children.push(folder);
      }
      node = folder;
    });
    node.children.push({ name: segments[segments.length - 1], path, isFolder: false, children: [] });
  }
  sortTree(root);
  return root;
}

export function toggleFolder(expanded: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(expanded);
  if (next.has(path)) next.delete(path);
  else next.add(path);
  return next;
}

// Selecting a folder opens it; selecting never closes one.
export function expandForSelection(expanded: ReadonlySet<string>, path: string | null): Set<string> {
  const next = new Set(expanded);
  if (path) next.add(path);
  return next;
}
