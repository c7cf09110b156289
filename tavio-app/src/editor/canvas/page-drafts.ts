import { serializePage, type EditorExport } from "./serialize-page";

// The edited pages of the canvas. An edit only marks the shown page; the page
// is serialised when it is read for a save or left for another one, never on
// every change of the editor's model.

export interface DirtyPage {
  path: string;
  html: string;
}

interface ShownPage {
  path: string;
  // The document the next serialisation is built on: the last one made.
  document: string;
  // A page from the service is first serialised once without its body, as
  // every load was before edits were serialised lazily.
  fromService: boolean;
}

export class PageDrafts {
  private readonly drafts = new Map<string, string>();
  // The text of each page as the native side last gave or took it.
  private readonly held = new Map<string, string>();
  private shown: ShownPage | null = null;
  private edited = false;

  constructor(private readonly exportShown: () => EditorExport | null) {}

  draft(path: string): string | undefined {
    return this.drafts.get(path);
  }

  // The page now in the canvas: a draft's text, or the service's.
  show(path: string, text: string, fromService: boolean): void {
    this.flush();
    this.shown = { path, document: text, fromService };
    if (fromService) this.held.set(path, text);
  }

  // The shown page as the native side last gave or took it.
  heldText(path: string): string | undefined {
    return this.held.get(path);
  }

  // The page the canvas made of `path`, when it holds unsaved edits of it.
  editedText(path: string): string | undefined {
    if (this.shown?.path === path) this.flush();
    return this.drafts.get(path);
  }

  // The shown page as the native side now holds it, taken in: `edited` is
  // the canvas's page with its unsaved edits carried over, if it had any.
  followed(path: string, text: string, edited: string | undefined): void {
    this.edited = false;
    this.held.set(path, text);
    if (edited === undefined) this.drafts.delete(path);
    else this.drafts.set(path, edited);
    this.shown = { path, document: edited ?? text, fromService: edited === undefined };
  }

  markEdited(): void {
    if (this.shown) this.edited = true;
  }

  isDirty(): boolean {
    return this.edited || this.drafts.size > 0;
  }

  all(): DirtyPage[] {
    this.flush();
    return Array.from(this.drafts, ([path, html]) => ({ path, html }));
  }

  saved(paths: string[]): void {
    for (const path of paths) {
      const text = this.drafts.get(path);
      if (text !== undefined) this.held.set(path, text);
      this.drafts.delete(path);
    }
  }

  clear(): void {
    this.drafts.clear();
    this.held.clear();
    this.shown = null;
    this.edited = false;
  }

  private flush(): void {
    const shown = this.shown;
    if (!this.edited || !shown) return;
    const exported = this.exportShown();
    if (!exported) return;
    const empty = { html: "", css: "", bodyClass: exported.bodyClass, fontLinks: [] };
    const base = shown.fromService ? (serializePage(shown.document, empty) ?? shown.document) : shown.document;
    // Marked as taken in only once it is: a page that cannot be written stays edited.
    const page = serializePage(base, exported);
    this.edited = false;
    shown.document = base;
    shown.fromService = false;
    if (page && page !== base) {
      this.drafts.set(shown.path, page);
      shown.document = page;
    }
  }
}
