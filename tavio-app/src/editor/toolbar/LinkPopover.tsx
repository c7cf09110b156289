import { useEffect, useState } from "react";
import { joinClassNames } from "../../ui/join-class-names";
import type { PageOption } from "../page-options";
import { filterLinkSuggestions } from "./link-suggestions";
import { Popover, mutedText } from "./toolbar-parts";

export interface LinkPopoverProps {
  text: string;
  onText: (text: string) => void;
  pageOptions: readonly PageOption[];
  isDark: boolean;
  onClose: () => void;
  onLinkChange?: (href: string) => void;
}

export function LinkPopover({ text, onText, pageOptions, isDark, onClose, onLinkChange }: LinkPopoverProps) {
  const [open, setOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const suggestions = filterLinkSuggestions(text, pageOptions);

  useEffect(() => setHighlighted(0), [text]);

  const choose = (option: PageOption) => {
    onText(option.value);
    onLinkChange?.(option.value);
    setOpen(false);
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (!suggestions.length) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlighted((at) => Math.min(at + 1, suggestions.length - 1));
      setOpen(true);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlighted((at) => Math.max(at - 1, 0));
    } else if (event.key === "Enter" && open) {
      event.preventDefault();
      choose(suggestions[Math.min(highlighted, suggestions.length - 1)]);
    } else if (event.key === "Escape") {
      setOpen(false);
    }
  };

  return (
    <Popover width={280} isDark={isDark} onClose={onClose}>
      <label className={joinClassNames("mb-1.5 block text-[10px] font-semibold uppercase tracking-wider", mutedText(isDark))} htmlFor="toolbar-link">
        Link
      </label>
      <div>
        <input
          id="toolbar-link"
          value={text}
          autoComplete="off"
          spellCheck={false}
          placeholder="/about or https://example.com"
          onChange={(event) => {
            onText(event.target.value);
            onLinkChange?.(event.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onBlur={() => setOpen(false)}
          onKeyDown={onKeyDown}
          className={joinClassNames(
            "h-8 w-full rounded-lg px-2.5 text-xs outline-none transition-colors",
            isDark
              ? "bg-white/5 text-white/90 placeholder:text-white/30 focus:bg-white/10"
              : "bg-black/5 text-black/80 placeholder:text-black/35 focus:bg-black/[0.07]",
          )}
        />
        {open && (
          <ul
            role="listbox"
            aria-label="Pages"
            className={joinClassNames(
              "mt-1.5 max-h-40 overflow-y-auto rounded-xl border p-1",
              isDark ? "border-white/10 bg-white/[0.03]" : "border-black/5 bg-black/[0.02]",
            )}
          >
            {suggestions.length === 0 ? (
              <li className={joinClassNames("px-2 py-1.5 text-xs", mutedText(isDark))}>No matches</li>
            ) : (
              suggestions.map((option, at) => (
                <li
                  key={option.value}
                  role="option"
                  aria-selected={at === highlighted}
                  onMouseDown={(event) => {
                    event.preventDefault();
                    choose(option);
                  }}
                  className={joinClassNames(
                    "cursor-pointer rounded-lg px-2 py-1.5 text-xs",
                    at === highlighted ? "bg-accent/10 text-accent" : isDark ? "hover:bg-white/5" : "hover:bg-black/5",
                  )}
                >
                  {option.label}
                </li>
              ))
            )}
          </ul>
        )}
      </div>
    </Popover>
  );
}
