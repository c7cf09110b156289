// @vitest-environment jsdom
import { expect, test } from "vitest";
import type { CanvasHandle } from "./canvas/HybridPagePreview";
import { saveChanges } from "./save-pages";
import type { ViewAction } from "./view-state";

test("a page the canvas cannot write fails the save, which says so and stores nothing", async () => {
  const canvas = {
    getDirtyHtmlPages: () => {
      throw new Error("The page's markup holds a mark of the save's own");
    },
    markHtmlBuffersSaved: () => {
      throw new Error("nothing was stored");
    },
  } as unknown as CanvasHandle;
  const actions: ViewAction[] = [];
  const reported: unknown[] = [];
  await saveChanges(canvas, (action) => actions.push(action), (failure) => reported.push(failure));
  const error = "Failed to cache HTML pages: The page's markup holds a mark of the save's own";
  expect(actions).toEqual([
    { type: "save-error", error: null },
    { type: "save-error", error },
  ]);
  expect(reported.map(String)).toEqual([`Error: ${error}`]);
});
