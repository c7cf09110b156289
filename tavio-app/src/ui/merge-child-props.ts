import { joinClassNames } from "./join-class-names";

type Props = Record<string, unknown>;

// Props of a control drawn as its child element: class lists joined with the
// control's first, styles merged with the child's values winning, both event
// handlers called (the child's first), and the child's value for anything else.
export function mergeChildProps(own: Props, child: Props): Props {
  const merged: Props = { ...own };
  for (const [key, value] of Object.entries(child)) {
    const ours = own[key];
    if (key === "className") {
      merged[key] = joinClassNames(ours as string, value as string);
    } else if (key === "style") {
      merged[key] = { ...(ours as object), ...(value as object) };
    } else if (/^on[A-Z]/.test(key) && typeof ours === "function" && typeof value === "function") {
      merged[key] = (...args: unknown[]) => {
        (value as (...a: unknown[]) => unknown)(...args);
        (ours as (...a: unknown[]) => unknown)(...args);
      };
    } else if (value !== undefined) {
      merged[key] = value;
    }
  }
  return merged;
}
