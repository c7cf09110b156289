import { compile } from "tailwindcss";
import tailwindCss from "tailwindcss/index.css?raw";

// The page's Tailwind classes, compiled in the application's own window and
// put into the canvas frame as one style element: the frame runs no script,
// so no compiler can run there. The style follows the frame's classes as the
// page is edited: the classes are gathered from what each change touched,
// not from the whole page again, and a change that brings no new class builds
// nothing. A class that leaves the page keeps its rule until the next page.
type Compiler = Promise<{ build(candidates: string[]): string }>;
const compilerOf = (themeCss: string): Compiler => compile(`${tailwindCss}\n${themeCss}`);

export class FrameTailwind {
  private readonly style: HTMLStyleElement;
  private readonly observer: MutationObserver;
  private readonly candidates = new Set<string>();
  private compiler: Compiler | null = null;
  // The default theme's compiler, made while the first page is on its way; that page takes it if its theme is the default.
  private spare: Compiler | null = compilerOf("");
  private pending = false;

  constructor(private readonly doc: Document) {
    this.style = doc.createElement("style");
    this.style.dataset.tavioTailwind = "true";
    this.observer = new MutationObserver((records) => {
      const known = this.candidates.size;
      for (const record of records) {
        // Our own style element changing is not a change of the page.
        if (record.target === this.style) continue;
        if (record.type === "attributes") this.gatherOwn(record.target as Element);
        record.addedNodes.forEach((node) => this.gather(node));
      }
      if (this.candidates.size > known) this.schedule();
    });
    this.observer.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  }

  // Starts over with the page's theme (its configuration turned into CSS; may be empty).
  setTheme(themeCss: string): void {
    this.compiler = themeCss === "" && this.spare ? this.spare : compilerOf(themeCss);
    this.spare = null;
    this.candidates.clear();
    this.gather(this.doc.documentElement);
    this.schedule();
  }

  stop(): void {
    this.observer.disconnect();
    this.style.remove();
  }

  private gatherOwn(element: Element): void {
    element.classList.forEach((name) => this.candidates.add(name));
  }

  // The classes of `node` and of every element under it.
  private gather(node: Node): void {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const element = node as Element;
    this.gatherOwn(element);
    element.querySelectorAll("[class]").forEach((inner) => this.gatherOwn(inner));
  }

  private schedule(): void {
    if (this.pending || !this.compiler) return;
    this.pending = true;
    void this.compiler.then((compiler) => {
      this.pending = false;
      this.build(compiler);
    }, (failure) => {
      this.pending = false;
      console.error("Tailwind CSS of the page did not compile:", failure);
    });
  }

  private build(compiler: { build(candidates: string[]): string }): void {
    const css = compiler.build([...this.candidates]);
    if (this.style.textContent !== css) this.style.textContent = css;
    if (this.style.parentNode !== this.doc.head) this.doc.head.appendChild(this.style);
  }
}
