import type { Page } from "playwright-core";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

// The lightness (0 to 255, the mean of the three channels) of the darkest,
// the lightest and the average pixel of a part of the page as it is painted,
// decoded in a blank page of the same browser.
export async function lightness(page: Page, clip: Box): Promise<{ min: number; max: number; mean: number }> {
  const png = (await page.screenshot({ clip })).toString("base64");
  const decoder = await page.context().newPage();
  try {
    return await decoder.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      let min = 255;
      let max = 0;
      let sum = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        const value = (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
        min = Math.min(min, value);
        max = Math.max(max, value);
        sum += value;
      }
      return { min, max, mean: sum / (pixels.length / 4) };
    }, png);
  } finally {
    await decoder.close();
  }
}

export const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

export const inside = (inner: Box, outer: Box, slack = 0.5) =>
  inner.x >= outer.x - slack &&
  inner.y >= outer.y - slack &&
  inner.x + inner.width <= outer.x + outer.width + slack &&
  inner.y + inner.height <= outer.y + outer.height + slack;
