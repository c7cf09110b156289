// The page's side of the command bridge. The native shell places
// `window.__TAVIO_IPC__` in the page before any script of ours runs; every
// transport (the desktop web view, the loopback test host) provides the same
// interface, so nothing here knows how calls travel.
export interface ShellInterface {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __TAVIO_IPC__?: ShellInterface;
  }
}

function shell(): ShellInterface {
  const found = window.__TAVIO_IPC__;
  if (!found) throw new Error("The application's command bridge is not available");
  return found;
}

export type Args = Record<string, unknown>;

export async function invoke<T>(cmd: string, args: Args = {}): Promise<T> {
  return (await shell().invoke(cmd, args)) as T;
}

// The message of an error object, else the value's string form.
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export interface EventRecord {
  event: string;
  id: number;
  payload: unknown;
}

export type Unlisten = () => Promise<void>;

export async function listen(event: string, handler: (record: EventRecord) => void): Promise<Unlisten> {
  const ipc = shell();
  const callback = ipc.transformCallback((record) => handler(record as EventRecord));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback });
  } catch (failure) {
    ipc.unregisterCallback(callback);
    throw failure;
  }
  return async () => {
    ipc.unregisterCallback(callback);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

// A channel that a command sends messages to, such as the updater's download
// progress. The page collects its messages until the channel ends.
export function openChannel(onMessage: (message: unknown) => void): string {
  const ipc = shell();
  const id = ipc.transformCallback(() => {});
  void (async () => {
    try {
      for (;;) {
        const batch = await invoke<{ messages: unknown[]; end: boolean }>("plugin:__channel__|fetch", { channel: id });
        batch.messages.forEach(onMessage);
        if (batch.end) return;
      }
    } catch (failure) {
      console.error("Channel read failed:", failure);
    } finally {
      ipc.unregisterCallback(id);
    }
  })();
  return `__CHANNEL__:${id}`;
}
