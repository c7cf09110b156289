import { expect, test } from "vitest";
import { pageOptions } from "./page-options";

test.each([
  ["an empty list still offers Home", [], [{ value: "/", label: "Home" }]],
  [
    "one option per folder, sorted, Home first",
    ["zeta/index.md", "blog/index.md", "blog/_page.txt", "index.html", "notes.md", "a/b/index.html"],
    [
      { value: "/", label: "Home" },
      { value: "/a/b", label: "/a/b" },
      { value: "/blog", label: "/blog" },
      { value: "/zeta", label: "/zeta" },
    ],
  ],
  [
    "generated and hidden folders give none",
    ["_site/blog/index.html", "_system/index.md", ".hidden/index.md", "blog/myindex.md"],
    [{ value: "/", label: "Home" }],
  ],
])("%s", (_name, paths, options) => {
  expect(pageOptions(paths.map((path) => ({ path })))).toEqual(options);
});
