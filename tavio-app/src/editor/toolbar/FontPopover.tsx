import { joinClassNames } from "../../ui/join-class-names";
import { FONT_TABLE } from "../styling/fonts";
import { Popover, mutedText } from "./toolbar-parts";

export interface FontPopoverProps {
  current: string;
  isDark: boolean;
  onClose: () => void;
  onChoose: (family: string) => void;
}

export function FontPopover({ current, isDark, onClose, onChoose }: FontPopoverProps) {
  return (
    <Popover title="Font" width={220} isDark={isDark} onClose={onClose}>
      <div className="-mx-1 max-h-[280px] overflow-y-auto px-1" role="listbox" aria-label="Fonts">
        {FONT_TABLE.map(({ category, families }) => (
          <div key={category}>
            <div
              className={joinClassNames(
                "sticky top-0 z-10 py-1.5 text-[10px] font-semibold uppercase tracking-wider",
                mutedText(isDark),
                isDark ? "bg-[#1a1a1a]" : "bg-white",
              )}
            >
              {category}
            </div>
            {families.map((family) => (
              <button
                key={family}
                type="button"
                role="option"
                aria-selected={family === current}
                onClick={() => onChoose(family)}
                style={{ fontFamily: `'${family}', sans-serif` }}
                className={joinClassNames(
                  "block w-full rounded-lg px-2 py-1.5 text-left text-[13px] transition-colors",
                  family === current ? "bg-accent/10 text-accent" : isDark ? "hover:bg-white/5" : "hover:bg-black/5",
                )}
              >
                {family}
              </button>
            ))}
          </div>
        ))}
      </div>
    </Popover>
  );
}
