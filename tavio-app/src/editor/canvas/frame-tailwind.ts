import { compile } from "tailwindcss";
import tailwindCss from "tailwindcss/index.css?raw";

// The page's Tailwind classes, compiled in the application's own window and
// put into the canvas frame as one style element: the frame runs no script,
// so no compiler can run there. The style follows the frame's classes as the
// page is edited.
export class FrameTailwind {
  private readonly style: HTMLStyleElement;
  private readonly observer: MutationObserver;
  private compiler: Promise<{ build(candidates: string[]): string }> | null = null;
  private pending = false;

  constructor(private readonly doc: Document) {
    this.style = doc.createElement("style");
    this.style.dataset.tavioTailwind = "true";
    this.observer = new MutationObserver((records) => {
      // Our own style element changing is not a change of the page.
      if (records.some((record) => record.target !== this.style)) this.schedule();
    });
    this.observer.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  }

  // Starts over with the page's theme (its configuration turned into CSS; may be empty).
  setTheme(themeCss: string): void {
    this.compiler = compile(`${tailwindCss}\n${themeCss}`);
    this.schedule();
  }

  stop(): void {
    this.observer.disconnect();
    this.style.remove();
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
    const candidates = new Set<string>();
    for (const element of Array.from(this.doc.querySelectorAll("[class]"))) {
      element.classList.forEach((name) => candidates.add(name));
    }
    const css = compiler.build([...candidates]);
    if (this.style.textContent !== css) this.style.textContent = css;
    if (this.style.parentNode !== this.doc.head) this.doc.head.appendChild(this.style);
  }
}
