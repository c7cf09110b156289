// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { SourceEditor, type SourceEditorProps, type VisualEdit } from "./SourceEditor";

// Files changed on disk; any other reads as TEXT.
const disk = vi.hoisted(() => new Map<string, string>());
vi.mock("../../bridge/commands", () => ({ readLocalSourceFile: async (file: string) => disk.get(file) ?? TEXT }));

// A heading and a paragraph, each the source of one element of the page.
const TEXT = "# Welcome\n\nHello world.\n";
const CHUNKS = [
  { id: "c1", start: 0, end: 9 },
  { id: "c2", start: 11, end: 23 },
];
const EDIT: VisualEdit = { elementId: "c2", html: "<p>Hello world.!</p>" };

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
let host: HTMLElement;
let root: Root;
let focused: string[];

const props = (change: Partial<SourceEditorProps>): SourceEditorProps => ({
  elementId: "c2",
  sourceFile: "p/index.md",
  getChunksForFile: () => CHUNKS,
  visualEdit: null,
  onActiveChunkChange: (id) => focused.push(id),
  ...change,
});
const show = (change: Partial<SourceEditorProps>) => act(() => root.render(<SourceEditor {...props(change)} />));
const area = () => host.querySelector<HTMLTextAreaElement>('[data-testid="source-text"]')!;

beforeEach(async () => {
  vi.useFakeTimers();
  disk.clear();
  focused = [];
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  await show({});
  // The read answers first, on a busy machine after some fake time too: the
  // caret's timer starts only once the text is shown.
  await act(() => vi.waitFor(() => expect(area().value).toBe(TEXT)));
  // The chunk selected in the canvas is brought into view with the caret at its end.
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(area().selectionStart).toBe(23);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

test("an edit of the canvas taken in as another element is selected keeps both the edit and the new selection", async () => {
  await show({ elementId: "c1", visualEdit: EDIT });
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(area().value).toBe("# Welcome\n\nHello world.!\n");
  // The caret went to the end of the element now selected.
  expect(area().selectionStart).toBe(9);
});

test("a caret moved to another chunk before a taken-in edit is shown keeps the edit", async () => {
  const moveCaret = () => {
    area().setSelectionRange(3, 3);
    area().dispatchEvent(new KeyboardEvent("keyup", { bubbles: true }));
  };
  await show({ visualEdit: EDIT, onVisualEditProcessed: moveCaret });
  expect(area().value).toBe("# Welcome\n\nHello world.!\n");
  expect(focused).toEqual(["c1"]);
});

test("the caret goes to the end of the selected element as its edit left it", async () => {
  await show({ elementId: "c1" });
  await show({ elementId: "c1", visualEdit: { elementId: "c1", html: "<h1>Welcome back</h1>" } });
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(area().value).toBe("# Welcome back\n\nHello world.\n");
  expect(area().selectionStart).toBe(14);
});

test("a file shown again with unsaved edits takes in what the disk changed meanwhile", async () => {
  await show({ visualEdit: EDIT });
  await show({ sourceFile: "p/other.md" });
  disk.set("p/index.md", "# Welcome back\n\nHello world.\n");
  await show({});
  await act(() => vi.waitFor(() => expect(area().value).toBe("# Welcome back\n\nHello world.!\n")));
});
