import type { Editor } from "grapesjs";
import { createContext, useContext } from "react";

// The Visual Editor's GrapesJS instance once its canvas has loaded, else null.
export const CurrentEditor = createContext<Editor | null>(null);

export function useCurrentEditor(): Editor | null {
  return useContext(CurrentEditor);
}
