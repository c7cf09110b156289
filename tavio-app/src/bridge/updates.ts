import { invoke, invokeWithChannel } from "./bridge";

interface PendingUpdate {
  rid: number;
  version: string;
  body?: string | null;
}

export type UpdateCheck =
  | { available: false }
  | { available: true; version: string; notes?: string; download: () => Promise<void> };

// One operation: the check, and for a found update the action that downloads
// and installs it in one step.
export async function checkForUpdate(): Promise<UpdateCheck> {
  const update = await invoke<PendingUpdate | null>("plugin:updater|check", {});
  if (update === null) return { available: false };
  return {
    available: true,
    version: update.version,
    ...(update.body ? { notes: update.body } : {}),
    download: async () => {
      await invokeWithChannel("plugin:updater|download_and_install", { rid: update.rid }, "onEvent", () => {});
    },
  };
}
