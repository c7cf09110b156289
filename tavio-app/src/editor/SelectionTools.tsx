import { SpacingControls } from "./overlay/SpacingControls";
import type { PageOption } from "./page-options";
import type { StyleHandlers } from "./styling/style-handlers";
import type { SelectionSnapshot } from "./styling/selection-snapshot";
import { StyleToolbar } from "./toolbar/StyleToolbar";

interface SelectionToolsProps {
  snapshot: SelectionSnapshot;
  handlers: StyleHandlers;
  pageOptions: readonly PageOption[];
  isDark: boolean;
}

// The spacing handles and the style toolbar of the selected element, while one is selected.
export function SelectionTools({ snapshot, handlers, pageOptions, isDark }: SelectionToolsProps) {
  if (!snapshot.selected) return null;
  return (
    <>
      <SpacingControls selectedComponent={snapshot.selected} />
      <StyleToolbar
        isVisible
        selectedComponent={snapshot.selected}
        componentType={snapshot.componentType}
        computedStyle={snapshot.computedStyle}
        gridSettings={snapshot.gridSettings}
        imageSettings={snapshot.imageSettings}
        linkSettings={snapshot.linkSettings}
        pageOptions={pageOptions}
        isDark={isDark}
        {...handlers}
      />
    </>
  );
}
