import { localNameOf, namespaceOf, parentNodeOf } from "./page-dom";

// The markup of parts not yet woken, kept out of a save's parse. Such a part
// is its nodes as the inert parse made them, written back; where that text
// holds nothing the save's pass would rename or give back, and nothing a
// parse could read otherwise than the browser wrote it, parsing it again
// only costs time (seconds on a long page). Its place in the exported markup
// holds a comment that names it, the text goes in there once the page is
// built, and only where the mark ended up in plain HTML.

// What the save's pass acts on: renamed parts (their prefix), a script, a
// style, a live attribute; and what a parse reads otherwise than plain
// markup (raw text, foreign content, templates, comments), or where an
// attribute acts on a document.
const NOT_PLAIN = new RegExp(
  [
    "tavio-inert-",
    "<!--",
    "<(?:script|style|template|svg|math|noscript|xmp|iframe|noembed|noframes|plaintext|textarea|title|select|frame|frameset|embed|object|meta|base|link|head|body|html)[\\s/>]",
    "\\s(?:on|srcdoc)[^\\s=>]*=",
    "s[\\u0000-\\u0020]*c[\\u0000-\\u0020]*r[\\u0000-\\u0020]*i[\\u0000-\\u0020]*p[\\u0000-\\u0020]*t[\\u0000-\\u0020]*:",
  ].join("|"),
  "i",
);

export const isPlainMarkup = (markup: string) => !NOT_PLAIN.test(markup);

// Elements whose content a parse reads as text, or that lead into foreign content.
const NOT_PLAIN_PARENT = new Set(["script", "style", "template", "noscript", "xmp", "iframe", "noembed", "noframes", "plaintext", "textarea", "title", "select"]);
const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";

export class RunMarks {
  private readonly prefix = `tavio-run-${Array.from(crypto.getRandomValues(new Uint32Array(2)), (word) => word.toString(36)).join("")}-`;
  private readonly texts: string[] = [];
  // Of each run of the export: its markup under marks, and the nodes written as they are.
  private readonly runs = new WeakMap<object, { marked: string[]; written: Node[] }>();

  // The comment that holds the place of `markup`.
  mark(markup: string): string {
    this.texts.push(markup);
    return `<!--${this.prefix}${this.texts.length - 1}-->`;
  }

  noteRun(run: object, marked: string[], written: Node[]): void {
    this.runs.set(run, { marked, written });
  }

  runOf(run: object): { marked: string[]; written: Node[] } | undefined {
    return this.runs.get(run);
  }

  get size(): number {
    return this.texts.length;
  }

  // Whether each mark stands once under `root`, in plain HTML all the way up.
  placedPlainly(root: Node): boolean {
    const seen = new Set<string>();
    const walker = (root.ownerDocument ?? (root as Document)).createTreeWalker(root, NodeFilter.SHOW_COMMENT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const data = (node as Comment).data;
      if (!data.startsWith(this.prefix)) continue;
      if (seen.has(data) || !this.plainAncestors(node, root)) return false;
      seen.add(data);
    }
    return seen.size === this.texts.length;
  }

  // `page` with each mark replaced by its markup; null unless each stands there once.
  fill(page: string): string | null {
    const pattern = new RegExp(`<!--${this.prefix}(\\d+)-->`, "g");
    const filled = new Set<number>();
    let once = true;
    const text = page.replace(pattern, (found, index: string) => {
      const at = Number(index);
      once &&= !filled.has(at) && at < this.texts.length;
      filled.add(at);
      return once ? this.texts[at] : found;
    });
    return once && filled.size === this.texts.length ? text : null;
  }

  // The markup with its marks filled, for a save that parses it all. Each
  // mark stands there once, as the export wrote it, unless the page's own
  // markup guessed one: then nothing is saved rather than a part lost.
  filled(markup: string): string {
    const text = this.fill(markup);
    if (text === null) throw new Error("The page's markup holds a mark of the save's own");
    return text;
  }

  private plainAncestors(node: Node, root: Node): boolean {
    for (let at = parentNodeOf(node); at && at !== root; at = parentNodeOf(at)) {
      const element = at as Element;
      if (namespaceOf(element) !== HTML_NAMESPACE || NOT_PLAIN_PARENT.has(localNameOf(element))) return false;
    }
    return true;
  }
}
