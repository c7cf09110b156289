import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  getProjectStructure,
  ignoreFile,
  setFileInstructions,
  setFolderInstructions,
  syncProjectStructure,
  unignoreFile,
} from "../../bridge/commands";
import { fileInstructions, folderInstructions, isIgnored, type ProjectStructure } from "./project-structure";

// Loads the project structure and edits it through the native commands,
// re-reading it from the synced copy after every change.
export function useProjectStructure() {
  const [structure, setStructure] = useState<ProjectStructure | null>(null);
  const mounted = useRef(true);

  const sync = useCallback(async () => {
    const answer = await syncProjectStructure();
    if (mounted.current) setStructure(answer);
  }, []);

  useEffect(() => {
    mounted.current = true;
    sync().catch(async () => {
      try {
        const answer = await getProjectStructure();
        if (mounted.current) setStructure(answer);
      } catch (failure) {
        console.error("Failed to load project structure:", failure);
      }
    });
    return () => {
      mounted.current = false;
    };
  }, [sync]);

  // A failing change is not re-read; the caller sees the rejection.
  const changeThenSync = useCallback(
    async (change: () => Promise<unknown>) => {
      await change();
      await sync().catch((failure) => console.error("Failed to sync project structure:", failure));
    },
    [sync],
  );

  // The same functions until the structure changes, so the tree is not drawn again for nothing.
  return useMemo(
    () => ({
      structure,
      isIgnored: (path: string) => isIgnored(structure, path),
      getFolderInstructions: (path: string | null) => folderInstructions(structure, path),
      getFileInstructions: (path: string) => fileInstructions(structure, path),
      setFolder: (path: string, text: string) => changeThenSync(() => setFolderInstructions(path, text)),
      setFile: (path: string, text: string) => changeThenSync(() => setFileInstructions(path, text)),
      ignore: (path: string) => changeThenSync(() => ignoreFile(path)),
      unignore: (path: string) => changeThenSync(() => unignoreFile(path)),
    }),
    [structure, changeThenSync],
  );
}
