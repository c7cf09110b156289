// How long a batch waits at most when the window draws no frames (hidden).
const LONGEST_WAIT_MS = 100;

export interface FrameBatch<T> {
  put(key: string, value: T): void;
  // Delivers what waits now, without waiting for the frame.
  flush(): void;
  cancel(): void;
}

// Collects values by key and hands the latest of each to `deliver` once the
// browser has drawn the frame the current input changes: what follows a
// keystroke elsewhere in the window then never holds back the letter.
export function batchAfterFrame<T>(deliver: (values: Map<string, T>) => void): FrameBatch<T> {
  let pending = new Map<string, T>();
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = 0;
    timer = undefined;
  };
  const flush = () => {
    stop();
    const values = pending;
    pending = new Map();
    if (values.size) deliver(values);
  };
  return {
    put(key, value) {
      pending.set(key, value);
      if (timer !== undefined) return;
      timer = setTimeout(flush, LONGEST_WAIT_MS);
      // A task queued in a frame's callback runs once that frame is drawn.
      frame = requestAnimationFrame(() => {
        clearTimeout(timer);
        timer = setTimeout(flush, 0);
      });
    },
    flush,
    cancel() {
      stop();
      pending.clear();
    },
  };
}
