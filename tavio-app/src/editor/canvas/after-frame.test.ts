import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { batchAfterFrame } from "./after-frame";

// The browser's frames, drawn when the test says so.
let frames: (() => void)[] = [];
const drawFrame = () => {
  const due = frames;
  frames = [];
  due.forEach((callback) => callback());
};

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => {
    if (handle) frames[handle - 1] = () => {};
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

test("values wait for the frame, then come once each, the latest of each key", () => {
  const delivered: [string, string][][] = [];
  const batch = batchAfterFrame<string>((values) => delivered.push([...values]));
  batch.put("second", "a");
  batch.put("first", "b");
  batch.put("second", "ab");
  vi.advanceTimersByTime(0);
  expect(delivered).toEqual([]);
  drawFrame();
  expect(delivered).toEqual([]);
  vi.advanceTimersByTime(0);
  expect(delivered).toEqual([[["second", "ab"], ["first", "b"]]]);
  vi.advanceTimersByTime(1000);
  drawFrame();
  expect(delivered).toHaveLength(1);

  batch.put("second", "abc");
  drawFrame();
  vi.advanceTimersByTime(0);
  expect(delivered[1]).toEqual([["second", "abc"]]);
});

test("a window that draws no frames gets its values all the same", () => {
  const delivered: string[] = [];
  const batch = batchAfterFrame<string>((values) => delivered.push(...values.values()));
  batch.put("second", "a");
  vi.advanceTimersByTime(99);
  expect(delivered).toEqual([]);
  vi.advanceTimersByTime(1);
  expect(delivered).toEqual(["a"]);
  // The frame that comes late delivers nothing twice.
  drawFrame();
  vi.advanceTimersByTime(0);
  expect(delivered).toEqual(["a"]);
});

test("a cancelled batch delivers nothing, and takes new values afterwards", () => {
  const delivered: string[] = [];
  const batch = batchAfterFrame<string>((values) => delivered.push(...values.values()));
  batch.put("second", "a");
  batch.cancel();
  drawFrame();
  vi.advanceTimersByTime(1000);
  expect(delivered).toEqual([]);
  batch.put("second", "b");
  drawFrame();
  vi.advanceTimersByTime(0);
  expect(delivered).toEqual(["b"]);
});

test("a flush delivers what waits at once, and the frame then delivers nothing twice", () => {
  const delivered: string[] = [];
  const batch = batchAfterFrame<string>((values) => delivered.push(...values.values()));
  batch.flush();
  expect(delivered).toEqual([]);
  batch.put("second", "a");
  batch.flush();
  expect(delivered).toEqual(["a"]);
  drawFrame();
  vi.advanceTimersByTime(1000);
  expect(delivered).toEqual(["a"]);
});
