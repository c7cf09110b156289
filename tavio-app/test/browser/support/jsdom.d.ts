// The part of jsdom the browser tests use to read a stored page apart from the canvas.
declare module "jsdom" {
  export class JSDOM {
    constructor(html: string);
    readonly window: Window & typeof globalThis;
  }
}
