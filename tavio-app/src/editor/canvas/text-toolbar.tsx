import type { Editor } from "grapesjs";
import { Bold, Brush, Italic, Link, Strikethrough, Underline, type LucideIcon } from "lucide-react";
import { renderToStaticMarkup } from "react-dom/server";

// The editor's bar for editing text in place: our own icons (the editor's
// come from an icon font that is not loaded), and placed below the element,
// clear of the element's own name bar above it.

const ICONS: Record<string, LucideIcon> = {
  bold: Bold,
  italic: Italic,
  underline: Underline,
  strikethrough: Strikethrough,
  link: Link,
  wrap: Brush,
};

const GAP_BELOW_PX = 14;

const iconMarkup = (Icon: LucideIcon) => renderToStaticMarkup(<Icon size={15} strokeWidth={2} aria-hidden />);

export function dressTextToolbar(editor: Editor): void {
  editor.on("rte:enable", (_view: unknown, rte: { getActions?: () => { name: string; btn?: HTMLElement }[] } | undefined) => {
    for (const action of rte?.getActions?.() ?? []) {
      const Icon = ICONS[action.name];
      if (!Icon || !action.btn || action.btn.dataset.icon) continue;
      action.btn.innerHTML = iconMarkup(Icon);
      action.btn.dataset.icon = action.name;
    }
  });
  editor.on("rteToolbarPosUpdate", (pos: { top: number; elRect: { height: number } }) => {
    pos.top = pos.elRect.height + GAP_BELOW_PX;
  });
}
