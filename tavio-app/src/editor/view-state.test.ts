import { expect, test } from "vitest";
import { initialViewState, viewReducer, type ViewAction, type ViewState } from "./view-state";

const narrow = initialViewState(false);
const withSelection: ViewState = { ...narrow, elementId: "hero", sourceFile: "index.html", leftOpen: true };
const heroEdit = { elementId: "hero", html: "<p>Hi</p>" };
const heroAgain = { elementId: "hero", html: "<p>Hi!</p>" };
const navEdit = { elementId: "nav", html: "<a>Home</a>" };

test("a narrow window starts with both panels closed, a wide one with both open", () => {
  expect([narrow.leftOpen, narrow.rightOpen]).toEqual([false, false]);
  const wide = initialViewState(true);
  expect([wide.leftOpen, wide.rightOpen]).toEqual([true, true]);
});

test.each<[string, ViewState, ViewAction, Partial<ViewState>]>([
  ["a reload clears the last failure", { ...narrow, loading: false, loadError: "down" }, { type: "load-started" }, { loading: true, loadError: null }],
  ["a failed load keeps the files it had", { ...narrow, files: [{ path: "a.md" }] }, { type: "load-failed", error: "down" }, { loading: false, loadError: "down", files: [{ path: "a.md" }] }],
  ["a file from the tree shows whole, in the opened source panel", withSelection, { type: "file-selected", path: "blog/index.md" }, { sourceFile: "blog/index.md", elementId: null, rightOpen: true }],
  ["an element picked on the canvas brings its file", narrow, { type: "element-selected", id: "nav", file: "_page.txt" }, { elementId: "nav", sourceFile: "_page.txt", rightOpen: false }],
  ["a chunk reached in the source keeps the file", withSelection, { type: "element-focused", id: "footer" }, { elementId: "footer", sourceFile: "index.html" }],
  ["selecting a folder opens it", narrow, { type: "folder-selected", path: "blog" }, { selectedFolder: "blog", expandedFolders: new Set(["blog"]) }],
  ["toggling an open folder closes it", { ...narrow, expandedFolders: new Set(["blog", "docs"]) }, { type: "folder-toggled", path: "blog" }, { expandedFolders: new Set(["docs"]) }],
  ["hiding one panel leaves the other", withSelection, { type: "panel-shown", side: "right", open: false }, { leftOpen: true, rightOpen: false }],
  ["an edit of another element waits behind the one pending", { ...narrow, visualEdits: [heroEdit] }, { type: "visual-edit", edit: navEdit }, { visualEdits: [heroEdit, navEdit] }],
  ["a newer edit of an element takes the place of its pending one", { ...narrow, visualEdits: [heroEdit, navEdit] }, { type: "visual-edit", edit: heroAgain }, { visualEdits: [navEdit, heroAgain] }],
  ["an edit taken in leaves the next one pending", { ...narrow, visualEdits: [heroEdit, navEdit] }, { type: "visual-edit-taken", edit: heroEdit }, { visualEdits: [navEdit] }],
  ["an edit taken in leaves the newer one that came while it was", { ...narrow, visualEdits: [heroAgain] }, { type: "visual-edit-taken", edit: heroEdit }, { visualEdits: [heroAgain] }],
])("%s", (_, before, action, changed) => {
  expect(viewReducer(before, action)).toEqual({ ...before, ...changed });
});
