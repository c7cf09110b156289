// @vitest-environment jsdom
import { expect, test } from "vitest";
import { PageDrafts } from "./page-drafts";
import { RunMarks } from "./run-marks";
import { serializePage, type EditorExport } from "./serialize-page";

const servicePage = (body: string) =>
  `<!doctype html><html><head><title>Home</title><style>.a{}</style></head><body class="bg-white" data-tavio-inert-onload="go()">${body}</body></html>`;

// The canvas as a stand-in: what it exports, and how often it was asked.
function canvas(initial: EditorExport) {
  const state = { exported: initial, exports: 0 };
  const drafts = new PageDrafts(() => {
    state.exports++;
    return state.exported;
  });
  return { state, drafts };
}

const edit = (html: string, css = ""): EditorExport => ({ html, css, bodyClass: "bg-white", fontLinks: [] });

test("an edit is serialised only when the pages are read, and as every load and edit were serialised at once", () => {
  const text = servicePage("<p>one</p>");
  const { state, drafts } = canvas(edit("<p>one</p>", ".x{}"));
  drafts.show("index.html", text, true);
  expect(drafts.isDirty()).toBe(false);

  state.exported = edit("<p>one!</p>", ".x{}");
  drafts.markEdited();
  state.exported = edit("<p>one!!</p>", ".y{}");
  drafts.markEdited();
  expect(drafts.isDirty()).toBe(true);
  expect(state.exports).toBe(0);

  // What each change used to make: the load serialised, then each edit on the one before.
  const loaded = serializePage(text, edit("<p>one</p>", ".x{}"))!;
  const eager = serializePage(serializePage(loaded, edit("<p>one!</p>", ".x{}"))!, edit("<p>one!!</p>", ".y{}"));
  expect(drafts.all()).toEqual([{ path: "index.html", html: eager }]);
  expect(state.exports).toBe(1);
});

test("a page left for another keeps its draft, and a later edit builds on that draft", () => {
  const { state, drafts } = canvas(edit("<p>home!</p>"));
  drafts.show("index.html", servicePage("<p>home</p>"), true);
  drafts.markEdited();
  drafts.show("blog/index.html", servicePage("<p>blog</p>"), true);
  const home = drafts.draft("index.html")!;
  expect(home).toContain("<p>home!</p>");
  expect(drafts.draft("blog/index.html")).toBeUndefined();

  // Back on the home page, shown from its draft.
  drafts.show("index.html", home, false);
  state.exported = edit("<p>home!?</p>");
  drafts.markEdited();
  const pages = drafts.all();
  expect(pages.map((page) => page.path)).toEqual(["index.html"]);
  expect(pages[0].html).toBe(serializePage(home, state.exported));
});

test("an edit that leaves the page as it was serialised leaves no draft", () => {
  const { state, drafts } = canvas(edit("<p>one!</p>"));
  drafts.show("index.html", servicePage("<p>one</p>"), true);
  drafts.markEdited();
  const [first] = drafts.all();
  drafts.saved(["index.html"]);
  drafts.markEdited();
  expect(drafts.all()).toEqual([]);
  expect(drafts.isDirty()).toBe(false);
  expect(state.exports).toBe(2);
  expect(first.html).toContain("<p>one!</p>");
});

test("saved pages and a cleared set leave nothing dirty; an edit before any page is shown marks nothing", () => {
  const { drafts } = canvas(edit("<p>x</p>"));
  drafts.markEdited();
  expect(drafts.isDirty()).toBe(false);
  drafts.show("index.html", servicePage(""), true);
  drafts.markEdited();
  drafts.clear();
  expect(drafts.isDirty()).toBe(false);
  expect(drafts.all()).toEqual([]);
});

test("an edit whose page cannot be written stays edited, and a later read takes it in", () => {
  const marks = new RunMarks();
  const twice = marks.mark("<p>asleep</p>");
  const { state, drafts } = canvas({ ...edit(`<p>one!</p>${twice}${twice}`), runMarks: marks });
  drafts.show("index.html", servicePage("<p>one</p>"), true);
  drafts.markEdited();
  expect(() => drafts.all()).toThrow("holds a mark");
  expect(drafts.isDirty()).toBe(true);

  state.exported = edit("<p>one!</p>");
  const pages = drafts.all();
  expect(pages.map((page) => page.path)).toEqual(["index.html"]);
  expect(pages[0].html).toContain("<p>one!</p>");
});

test("the text the native side holds follows loads and saves, and a followed page is dirty only with edits carried over", () => {
  const text = servicePage("<p>one</p>");
  const { state, drafts } = canvas(edit("<p>one</p>"));
  drafts.show("index.html", text, true);
  expect(drafts.heldText("index.html")).toBe(text);
  expect(drafts.editedText("index.html")).toBeUndefined();

  state.exported = edit("<p>one!</p>");
  drafts.markEdited();
  const edited = drafts.editedText("index.html")!;
  expect(edited).toContain("<p>one!</p>");
  drafts.saved(["index.html"]);
  expect(drafts.heldText("index.html")).toBe(edited);
  expect(drafts.isDirty()).toBe(false);

  const changed = servicePage("<p>one, on disk</p>");
  drafts.followed("index.html", changed, undefined);
  expect(drafts.isDirty()).toBe(false);
  expect(drafts.heldText("index.html")).toBe(changed);

  drafts.followed("index.html", changed, "merged");
  expect(drafts.all()).toEqual([{ path: "index.html", html: "merged" }]);
  expect(drafts.heldText("index.html")).toBe(changed);
});
