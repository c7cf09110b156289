import type { Page } from "playwright-core";

// What the user waits for in each step of the edit, measured in the page:
// from the input event that starts the step to the first frame drawn after
// the page shows its result, or to the end of the longest event of the step
// as the browser's event timing reports it (input to next paint), whichever
// is later. The steps are told apart by their events, so the timed run sends
// nothing extra to the page. The steps: the pointer moved onto the element
// (its hover outline drawn), the double click into it, each letter of a word
// typed at its end (from its key's press to the frame that shows the letter),
// and the click on another element (the edit closed).

// The word typed, one step per letter.
export const TYPED_WORD = "quick";
export const EDIT_STEPS = ["hover", "dblclick", ...Array.from(TYPED_WORD, (_, n) => `key${n}`), "commit"];
export type EditStep = string;

export interface StepLatency {
  // Trigger event to the first frame after the result showed.
  shown: number;
  // The longest event timing entry of the step, also of the pointer's way to
  // it before its trigger (0 when all were under 16 ms).
  longestEvent: number;
  longestEventName: string;
  perceived: number;
  // The step's first event came before the previous step had drawn its result.
  overlapped: boolean;
}

interface ProbeOptions {
  // The element that is edited, by id, in the document that gets the input.
  target: string;
  // The editor's canvas frame receives the input; else the page itself.
  inCanvas: boolean;
}

// The hover outline the page draws itself, the reference for the editor's.
export const PLAIN_HOVER_STYLE = ":hover { outline: 1px dashed #2563eb; outline-offset: -1px; }";

// Installed before the timed steps; the page keeps what it sees in `__editProbe`.
export async function installEditProbe(page: Page, options: ProbeOptions): Promise<void> {
  await page.evaluate(({ target, inCanvas }) => {
    const frameElement = inCanvas ? document.querySelector<HTMLIFrameElement>("iframe.gjs-frame") : null;
    const view = (frameElement ? frameElement.contentWindow : window) as Window & typeof globalThis;
    const doc = view.document;
    const now = () => performance.timeOrigin + performance.now();
    const absolute = (timeStamp: number) => view.performance.timeOrigin + timeStamp;
    const element = () => doc.getElementById(target);
    const typedFrom = element()?.textContent?.length ?? 0;
    // The editor's hover box lies over the element.
    const hoverDrawn = () => {
      const box = doc.querySelector(".custom-hover-box")?.getBoundingClientRect();
      const rect = element()?.getBoundingClientRect();
      return !!box && !!rect && Math.abs(box.top - rect.top) < 1 && Math.abs(box.height - rect.height) < 1;
    };
    const saveShown = () =>
      Array.from(document.querySelectorAll("button")).some((button) => button.textContent?.trim() === "Save Changes");

    type Step = { trigger: number; first: number; shown: number; inputs: number[] };
    const steps: Record<string, Step> = {};
    const entries: { name: string; start: number; duration: number }[] = [];
    let current: string | null = null;
    let keys = 0;
    const typing = () => current === "caret" || !!current?.startsWith("key");

    // The step each input event belongs to, and the event that starts it.
    // Input of the document edited: the editor passes keys on to the application's too.
    const stepOf = (event: Event, edited: boolean): { step: string; trigger: boolean } | null => {
      // The pointer comes into the document straight onto the element.
      if (/^(pointer|mouse)move$/.test(event.type) && current === null && edited) return { step: "hover", trigger: true };
      if (event.type === "keydown" && typing() && edited) return { step: `key${keys++}`, trigger: true };
      // The caret put at the end, which is no step of its own.
      if (event.type === "keydown" && current === "dblclick") return { step: "caret", trigger: true };
      if (event.type === "mousedown" && (current === null || current === "hover")) return { step: "dblclick", trigger: false };
      if (event.type === "dblclick" && current === "dblclick") return { step: "dblclick", trigger: true };
      // The pointer's way to the other element belongs to the commit, which its press starts.
      if (event.type === "mousedown" && (current === "commit" || typing())) return { step: "commit", trigger: true };
      if (/^(pointer|mouse)/.test(event.type) && typing()) return { step: "commit", trigger: false };
      return null;
    };
    const shownFor = (name: string): boolean => {
      if (name.startsWith("key")) return (element()?.textContent?.length ?? 0) > typedFrom + Number(name.slice(3));
      if (name === "hover") return inCanvas ? hoverDrawn() : !!element()?.matches(":hover");
      if (name === "dblclick") return !inCanvas || !!element()?.isContentEditable;
      if (name === "commit") return !inCanvas || (saveShown() && !element()?.isContentEditable);
      return true;
    };

    // Checked once per frame: a result seen in a frame's callback is drawn in
    // that frame, which has been presented when a task queued there runs.
    const watch = (name: string) => {
      const check = () => {
        const step = steps[name];
        if (step.shown) return;
        if (step.trigger && shownFor(name)) {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => (step.shown = now());
          channel.port2.postMessage(null);
          return;
        }
        requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    };

    const types = ["pointerover", "pointermove", "mousemove", "mousedown", "mouseup", "click", "dblclick", "keydown", "keypress", "beforeinput", "input", "keyup"];
    const seen: string[] = [];
    const listen = (receiver: Window, label: string) => {
      const toAbsolute = (timeStamp: number) => receiver.performance.timeOrigin + timeStamp;
      for (const type of types) {
        receiver.addEventListener(
          type,
          (event) => {
            const key = (event as KeyboardEvent).key;
            seen.push(`${label}:${type}${key ? `:${key}` : ""}`);
            const found = stepOf(event, receiver === view);
            const time = toAbsolute(event.timeStamp);
            if (found && !steps[found.step]) {
              steps[found.step] = { trigger: 0, first: time, shown: 0, inputs: [] };
              current = found.step;
              watch(found.step);
            }
            const step = steps[found?.step ?? current ?? ""];
            if (!step) return;
            if (found?.trigger && !step.trigger) step.trigger = time;
            // A letter waits for its key's press and the input that follows,
            // not for the key's release: a release that holds back the next
            // letter delays that letter's press, which counts it there.
            if (step.trigger && !/move|over/.test(type) && type !== "keyup") step.inputs.push(time);
          },
          true,
        );
      }
    };
    listen(view, inCanvas ? "canvas" : "page");
    // Input that reaches the application's own document instead counts too.
    if (view !== window) listen(window, "app");
    new view.PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        entries.push({ name: entry.name, start: absolute(entry.startTime), duration: entry.duration });
      }
    }).observe({ type: "event", durationThreshold: 16, buffered: false } as PerformanceObserverInit);

    (window as unknown as { __editProbe: unknown }).__editProbe = { steps, entries, seen };
  }, options);
}

// Waits until every step has drawn its result and the browser reported its event timings.
export async function readEditProbe(page: Page): Promise<Record<EditStep, StepLatency>> {
  const seen = () =>
    page.evaluate(() => {
      const probe = (window as unknown as { __editProbe: { steps: unknown; seen: string[] } }).__editProbe;
      return `${JSON.stringify(probe.steps)}, events ${probe.seen.join(" ")}`;
    });
  await page
    .waitForFunction(
      (names) => {
        const probe = (window as unknown as { __editProbe: { steps: Record<string, { shown: number }> } }).__editProbe;
        return names.every((name) => probe.steps[name]?.shown);
      },
      EDIT_STEPS,
      { timeout: 60_000 },
    )
    .catch(async () => {
      throw new Error(`the page did not show every step of the edit: ${await seen()}`);
    });
  // Event timing entries are delivered after the frame that ends them.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 250)));
  return page.evaluate(({ names, order }) => {
    type Step = { trigger: number; first: number; shown: number; inputs: number[] };
    const probe = (
      window as unknown as {
        __editProbe: { steps: Record<string, Step>; entries: { name: string; start: number; duration: number }[] };
      }
    ).__editProbe;
    const result: Record<string, unknown> = {};
    names.forEach((name) => {
      const step = probe.steps[name];
      const next = probe.steps[order[order.indexOf(name) + 1]];
      const previous = probe.steps[order[order.indexOf(name) - 1]];
      const own = probe.entries.filter((entry) => entry.start >= step.first && (!next || entry.start < next.first));
      const none = { name: "", start: step.trigger, duration: 0 };
      const longest = own.reduce((a, b) => (b.duration > a.duration ? b : a), none);
      // The wait is for the step's own input from its trigger on: not for the
      // pointer's way there, nor for the events the browser raises itself
      // when the page moves under a still pointer.
      const lastEnd = own
        .filter((entry) => step.inputs.some((time) => Math.abs(entry.start - time) < 1))
        .reduce((end, entry) => Math.max(end, entry.start + entry.duration), step.trigger);
      const shown = step.shown - step.trigger;
      result[name] = {
        shown,
        longestEvent: longest.duration,
        longestEventName: longest.name,
        perceived: Math.max(shown, lastEnd - step.trigger),
        overlapped: !!previous && step.first < previous.shown,
      };
    });
    return result as Record<(typeof names)[number], StepLatency>;
  }, { names: EDIT_STEPS, order: ["hover", "dblclick", "caret", ...EDIT_STEPS.slice(2)] });
}
