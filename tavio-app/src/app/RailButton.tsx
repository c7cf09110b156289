import { useTheme } from "../theme/ThemeProvider";
import { joinClassNames } from "../ui/join-class-names";

export type RailIcon = "home" | "globe" | "hybrid" | "settings";

const drawings: Record<RailIcon, string[]> = {
  home: [
    "M3 12l2-2m0 0l7-7 7 7M5 10v10a1 1 0 001 1h3m10-11l2 2m-2-2v10a1 1 0 01-1 1h-3m-6 0a1 1 0 001-1v-4a1 1 0 011-1h2a1 1 0 011 1v4a1 1 0 001 1m-6 0h6",
  ],
  globe: [
    "M21 12a9 9 0 01-9 9m9-9a9 9 0 00-9-9m9 9H3m9 9a9 9 0 01-9-9m9 9c1.657 0 3-4.03 3-9s-1.343-9-3-9m0 18c-1.657 0-3-4.03-3-9s1.343-9 3-9m-9 9a9 9 0 019-9",
  ],
  hybrid: [
    "M4 5a1 1 0 011-1h14a1 1 0 011 1v2a1 1 0 01-1 1H5a1 1 0 01-1-1V5zM4 13a1 1 0 011-1h6a1 1 0 011 1v6a1 1 0 01-1 1H5a1 1 0 01-1-1v-6zM16 13a1 1 0 011-1h2a1 1 0 011 1v6a1 1 0 01-1 1h-2a1 1 0 01-1-1v-6z",
  ],
  settings: [
    "M10.325 4.317c.426-1.756 2.924-1.756 3.35 0a1.724 1.724 0 002.573 1.066c1.543-.94 3.31.826 2.37 2.37a1.724 1.724 0 001.065 2.572c1.756.426 1.756 2.924 0 3.35a1.724 1.724 0 00-1.066 2.573c.94 1.543-.826 3.31-2.37 2.37a1.724 1.724 0 00-2.572 1.065c-.426 1.756-2.924 1.756-3.35 0a1.724 1.724 0 00-2.573-1.066c-1.543.94-3.31-.826-2.37-2.37a1.724 1.724 0 00-1.065-2.572c-1.756-.426-1.756-2.924 0-3.35a1.724 1.724 0 001.066-2.573c-.94-1.543.826-3.31 2.37-2.37.996.608 2.296.07 2.572-1.065z",
    "M15 12a3 3 0 11-6 0 3 3 0 016 0z",
  ],
};

const looks = {
  light: {
    active:
      "bg-surface text-accent shadow-[inset_2px_2px_5px_#BEBEC5,inset_-2px_-2px_5px_#FFFFFF] border border-white/20",
    inactive:
      "text-text-muted bg-surface shadow-[3px_3px_8px_#BEBEC5,-3px_-3px_8px_#FFFFFF] border border-transparent hover:text-accent hover:-translate-y-0.5 hover:shadow-[5px_5px_12px_#BEBEC5,-5px_-5px_12px_#FFFFFF] active:translate-y-0 active:shadow-[inset_2px_2px_5px_#BEBEC5,inset_-2px_-2px_5px_#FFFFFF]",
  },
  dark: {
    active: "bg-surface-panel text-accent shadow-[inset_0_1px_3px_rgba(0,0,0,0.3)] border border-white/5",
    inactive:
      "text-text-muted bg-surface-panel shadow-[0_2px_8px_rgba(0,0,0,0.3),inset_0_1px_0_rgba(201,163,102,0.06)] border border-white/5 hover:text-accent hover:-translate-y-0.5 hover:shadow-[0_4px_12px_rgba(0,0,0,0.4),inset_0_1px_0_rgba(201,163,102,0.1)] active:translate-y-0 active:shadow-[inset_0_1px_3px_rgba(0,0,0,0.3)]",
  },
};

interface RailButtonProps {
  icon: RailIcon;
  isActive: boolean;
  onClick: () => void;
  tooltip: string;
}

export function RailButton({ icon, isActive, onClick, tooltip }: RailButtonProps) {
  const { resolvedTheme } = useTheme();
  const look = looks[resolvedTheme];
  return (
    <button
      type="button"
      title={tooltip}
      aria-current={isActive ? "page" : undefined}
      onClick={onClick}
      className={joinClassNames(
        "flex h-10 w-10 items-center justify-center rounded-[12px] transition-all duration-300 titlebar-no-drag",
        isActive ? look.active : look.inactive,
      )}
    >
      <svg
        width="20"
        height="20"
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
      >
        {drawings[icon].map((d) => (
          <path key={d} d={d} />
        ))}
      </svg>
    </button>
  );
}
