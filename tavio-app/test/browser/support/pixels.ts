import type { Page } from "playwright-core";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

// The pixels (RGBA) of pictures of the page, decoded in a blank page of the same browser.
async function decodedPixels(page: Page, pngs: Buffer[]): Promise<number[][]> {
  const decoder = await page.context().newPage();
  try {
    return await decoder.evaluate(async (images) => {
      const decode = async (data: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d")!;
        context.drawImage(image, 0, 0);
        return Array.from(context.getImageData(0, 0, image.width, image.height).data);
      };
      return Promise.all(images.map(decode));
    }, pngs.map((png) => png.toString("base64")));
  } finally {
    await decoder.close();
  }
}

// The largest difference of one colour channel (0 to 255) between two
// pictures of the same size.
export async function largestDifference(page: Page, first: Buffer, second: Buffer): Promise<number> {
  const [a, b] = await decodedPixels(page, [first, second]);
  if (a.length !== b.length) throw new Error("the pictures differ in size");
  return a.reduce((largest, value, i) => (i % 4 === 3 ? largest : Math.max(largest, Math.abs(value - b[i]))), 0);
}

// The lightness (0 to 255, the mean of the three channels) of the darkest,
// the lightest and the average pixel of a part of the page as it is painted.
export async function lightness(page: Page, clip: Box): Promise<{ min: number; max: number; mean: number }> {
  const [pixels] = await decodedPixels(page, [await page.screenshot({ clip })]);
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
}

export const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

export const inside = (inner: Box, outer: Box, slack = 0.5) =>
  inner.x >= outer.x - slack &&
  inner.y >= outer.y - slack &&
  inner.x + inner.width <= outer.x + outer.width + slack &&
  inner.y + inner.height <= outer.y + outer.height + slack;
