import { useCallback, useEffect, type Dispatch } from "react";
import { errorText } from "../bridge/bridge";
import { getManifest } from "../bridge/commands";
import type { ViewAction } from "./view-state";

// Reads the list of synced files when the view opens; the answer is for
// reading it again (Reload, Try Again).
export function useFileList(dispatch: Dispatch<ViewAction>, reportFailure: (failure: unknown) => void): () => Promise<void> {
  const loadFiles = useCallback(async () => {
    dispatch({ type: "load-started" });
    try {
      dispatch({ type: "loaded", files: await getManifest() });
    } catch (failure) {
      dispatch({ type: "load-failed", error: errorText(failure) });
      reportFailure(failure);
    }
  }, [dispatch, reportFailure]);

  useEffect(() => {
    void loadFiles();
  }, [loadFiles]);

  return loadFiles;
}
