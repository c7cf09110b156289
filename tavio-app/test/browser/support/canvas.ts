import type { Frame, Page } from "playwright-core";

// The visual editor's canvas once `ready` is in it and the compiler's style
// sheet has arrived: the sheet moves the page, so clicks wait for it.
export async function canvasFrame(page: Page, ready: string): Promise<Frame> {
  const frame = await (await page.waitForSelector("iframe.gjs-frame")).contentFrame();
  if (!frame) throw new Error("no canvas frame");
  await frame.waitForSelector(ready, { state: "attached" });
  await frame.waitForFunction(() =>
    Array.from(document.querySelectorAll("style")).some((style) => style.textContent?.includes("tailwindcss v4")),
  );
  return frame;
}
