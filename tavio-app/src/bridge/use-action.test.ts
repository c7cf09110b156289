// @vitest-environment jsdom
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";
import { expect, test } from "vitest";
import { useAction } from "./use-action";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Renders one action whose run ends when the test says, and reports what the view saw.
function mountAction() {
  const seen = { busy: false, failures: [] as unknown[], act: (_: string) => Promise.resolve() };
  let finish: (outcome: { fails?: string }) => void = () => {};
  function Probe() {
    const [act, busy] = useAction(
      (word: string) =>
        new Promise<void>((resolve, reject) => {
          finish = ({ fails }) => (fails ? reject(new Error(`${word}: ${fails}`)) : resolve());
        }),
      (failure) => seen.failures.push(failure),
    );
    seen.busy = busy;
    seen.act = act;
    return null;
  }
  act(() => createRoot(document.createElement("div")).render(createElement(Probe)));
  return { seen, finish: (outcome: { fails?: string }) => finish(outcome) };
}

test.each([
  ["a finished action reports no failure", {}, []],
  ["a failed action hands its failure on instead of throwing", { fails: "refused" }, ["publish: refused"]],
])("%s, and is busy only while it runs", async (_, outcome, failures) => {
  const { seen, finish } = mountAction();
  let running!: Promise<void>;
  act(() => {
    running = seen.act("publish");
  });
  expect(seen.busy).toBe(true);
  await act(async () => {
    finish(outcome);
    await running;
  });
  expect(seen.busy).toBe(false);
  expect(seen.failures.map((failure) => (failure as Error).message)).toEqual(failures);
});
