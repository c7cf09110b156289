// An edit made while a button is held in the canvas (a drag) is shown as
// unsaved once it is let go: the bar that then shows Save may grow and
// move the canvas under the pointer.
export interface PressDeferral {
  // Follows the presses inside the canvas frame's document.
  watchFrame(doc: Document): void;
  // Reports now, or once the button held in the canvas is let go.
  report(): void;
  stop(): void;
}

export function deferWhilePressed(report: () => void): PressDeferral {
  let pressed = false;
  let reportOnRelease = false;
  const release = () => {
    pressed = false;
    if (reportOnRelease) report();
    reportOnRelease = false;
  };
  window.addEventListener("mouseup", release, true);
  return {
    watchFrame(doc) {
      doc.addEventListener("mousedown", () => (pressed = true), true);
      doc.defaultView?.addEventListener("mouseup", release, true);
    },
    report() {
      if (pressed) reportOnRelease = true;
      else report();
    },
    stop() {
      window.removeEventListener("mouseup", release, true);
    },
  };
}
