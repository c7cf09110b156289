// The page's side of the command bridge. The native shell places
// `window.__TAVIO_IPC__` in the page before any script of ours runs; every
// transport (the desktop web view, the loopback test host) provides the same
// interface, so nothing here knows how calls travel. This module takes it off
// the window as the page starts, before the canvas or any other frame exists,
// so that a frame's script never finds it: calls go only through this module.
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

const taken = window.__TAVIO_IPC__;
Reflect.deleteProperty(window, "__TAVIO_IPC__");

function shell(): ShellInterface {
  if (!taken) throw new Error("The application's command bridge is not available");
  return taken;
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

// How long a channel read waits after an end that may have come too early.
const channelRetryMs = 100;

// Runs a command that sends messages over a channel, such as the updater's
// download progress, and collects them until the channel has ended. A channel
// reads as ended until the command has opened it, and the command's request
// may reach the shell after the first read: so an end only counts once the
// command has finished.
export async function invokeWithChannel<T>(
  cmd: string,
  args: Args,
  channelArg: string,
  onMessage: (message: unknown) => void,
): Promise<T> {
  const ipc = shell();
  const id = ipc.transformCallback(() => {});
  let finished = false;
  const result = invoke<T>(cmd, { ...args, [channelArg]: `__CHANNEL__:${id}` }).finally(() => (finished = true));
  void (async () => {
    try {
      for (;;) {
        const batch = await invoke<{ messages: unknown[]; end: boolean }>("plugin:__channel__|fetch", { channel: id });
        batch.messages.forEach(onMessage);
        if (batch.end) {
          if (finished) return;
          await new Promise((resume) => setTimeout(resume, channelRetryMs));
        }
      }
    } catch (failure) {
      console.error("Channel read failed:", failure);
    } finally {
      ipc.unregisterCallback(id);
    }
  })();
  return result;
}
