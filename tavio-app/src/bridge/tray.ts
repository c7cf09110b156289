import { listen } from "./bridge";
import { getSyncStatus, revealFolder, triggerSync } from "./commands";
import { checkForUpdate } from "./updates";

export interface TrayActions {
  openSettings: () => void;
  updateFound: () => void;
}

// What each tray event does; failures go to the console only.
export function trayHandlers({ openSettings, updateFound }: TrayActions): [string, () => void][] {
  return [
    [
      "tray-sync-now",
      () => {
        console.log("Sync requested from tray");
        triggerSync().catch((failure) => console.error("Sync from tray failed:", failure));
      },
    ],
    [
      "tray-reveal-folder",
      () => {
        console.log("Reveal folder requested from tray");
        getSyncStatus()
          .then((status) => (status.folder_path ? revealFolder(status.folder_path) : null))
          .catch((failure) => console.error("Reveal folder from tray failed:", failure));
      },
    ],
    [
      "tray-open-settings",
      () => {
        console.log("Opening settings from tray");
        openSettings();
      },
    ],
    [
      "tray-check-update",
      () => {
        console.log("Check update requested from tray");
        checkForUpdate()
          .then((result) => result.available && updateFound())
          .catch((failure) => console.error("Update check from tray failed:", failure));
      },
    ],
  ];
}

// Registers the listeners; the returned function removes each one once its registration has completed.
export function listenToTray(actions: TrayActions): () => void {
  const registrations = trayHandlers(actions).map(([event, handler]) =>
    listen(event, handler).catch((failure) => {
      console.error(`Listening to ${event} failed:`, failure);
      return null;
    }),
  );
  return () => {
    for (const registration of registrations) {
      void registration.then((unlisten) => unlisten?.()).catch((failure) => console.error("Unlisten failed:", failure));
    }
  };
}
