import type { BrowserContext, Page } from "playwright-core";

// A reply of the fake shell: the value a command answers, or its failure value.
export type Reply = { ok: true; value: unknown } | { ok: false; value: unknown };
export const ok = (value: unknown = null): Reply => ({ ok: true, value });
export const fail = (value: unknown): Reply => ({ ok: false, value });

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export const signedInReplies: Record<string, Reply> = {
  check_auth: ok({ email: "ann@example.com", user_id: "u-1" }),
  "plugin:updater|check": ok(null),
  get_sync_status: ok({
    is_syncing: false,
    is_watching: true,
    pending_files: 0,
    synced_files: 12,
    last_sync: null,
    folder_path: "/Users/ann/sites/blog",
    deletion_held: null,
    held_deletions: [],
  }),
  get_subdomain: ok("ann"),
  get_custom_domain: ok(null),
  get_show_debug_logs: ok(false),
  get_access_token: ok(null),
  get_api_base_url: ok("http://127.0.0.1:9"),
  "plugin:app|version": ok("0.1.7"),
  logout: ok(null),
  trigger_sync: ok(null),
  reveal_folder: ok(null),
};

export const signedOutReplies: Record<string, Reply> = { ...signedInReplies, check_auth: ok(null) };

// The page-side shell interface as the native transports provide it, answering
// from a table the test can change at any time. A held command's calls wait
// until the test answers them one by one; events can be emitted, and every call
// is recorded.
function fakeShell(initial: Record<string, Reply>) {
  type Entry = { cmd: string; args: Record<string, unknown> };
  const replies: Record<string, unknown> = { ...initial };
  const held: Record<string, { resolve: (reply: unknown) => void }[]> = {};
  const holding = new Set<string>();
  const calls: Entry[] = [];
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners: { event: string; id: number; handler: number }[] = [];
  let lastId = 0;

  async function answer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    if (cmd === "plugin:event|listen") {
      const id = ++lastId;
      listeners.push({ event: String(args.event), id, handler: Number(args.handler) });
      return { ok: true, value: id };
    }
    if (cmd === "plugin:event|unlisten") {
      const at = listeners.findIndex((l) => l.event === args.event && l.id === args.eventId);
      if (at >= 0) listeners.splice(at, 1);
      return { ok: true, value: null };
    }
    if (cmd === "plugin:__channel__|fetch") return { ok: true, value: { messages: [], end: true } };
    if (holding.has(cmd)) return new Promise((resolve) => (held[cmd] ??= []).push({ resolve }));
    return replies[cmd] ?? { ok: false, value: `Command ${cmd} not found` };
  }

  const fake = {
    calls,
    listeners,
    setReply(cmd: string, reply: unknown) {
      replies[cmd] = reply;
    },
    hold(cmd: string) {
      holding.add(cmd);
    },
    // Answers the oldest held call of the command, waiting for one to arrive; later calls stay held.
    release(cmd: string, reply: unknown) {
      return new Promise<void>((resolve) => {
        const answerOne = () => {
          const waiting = held[cmd]?.shift();
          if (!waiting) return void setTimeout(answerOne, 10);
          waiting.resolve(reply ?? replies[cmd]);
          resolve();
        };
        answerOne();
      });
    },
    emit(event: string) {
      for (const l of listeners.filter((l) => l.event === event)) callbacks.get(l.handler)?.({ event, id: l.id, payload: null });
    },
  };
  Object.defineProperty(window, "__fakeShell", { value: fake });
  Object.defineProperty(window, "__TAVIO_IPC__", {
    value: Object.freeze({
      async invoke(cmd: string, args: Record<string, unknown> = {}) {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
        const reply = (await answer(cmd, args)) as { ok: boolean; value: unknown };
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      transformCallback(callback: (payload: unknown) => void) {
        const id = ++lastId;
        callbacks.set(id, callback);
        return id;
      },
      unregisterCallback(id: number) {
        callbacks.delete(id);
      },
    }),
  });
}

export async function installFakeShell(target: BrowserContext | Page, replies: Record<string, Reply>) {
  await target.addInitScript(fakeShell, replies);
}

export class FakeShell {
  constructor(private readonly page: Page) {}

  calls(cmd?: string): Promise<Call[]> {
    return this.page.evaluate(
      (name) => (window as any).__fakeShell.calls.filter((c: Call) => name === undefined || c.cmd === name),
      cmd,
    );
  }

  async count(cmd: string): Promise<number> {
    return (await this.calls(cmd)).length;
  }

  reply(cmd: string, reply: Reply) {
    return this.page.evaluate(([c, r]) => (window as any).__fakeShell.setReply(c, r), [cmd, reply] as const);
  }

  hold(cmd: string) {
    return this.page.evaluate((c) => (window as any).__fakeShell.hold(c), cmd);
  }

  release(cmd: string, reply?: Reply) {
    return this.page.evaluate(([c, r]) => (window as any).__fakeShell.release(c, r), [cmd, reply] as const);
  }

  emit(event: string) {
    return this.page.evaluate((e) => (window as any).__fakeShell.emit(e), event);
  }

  listenedEvents(): Promise<string[]> {
    return this.page.evaluate(() => (window as any).__fakeShell.listeners.map((l: { event: string }) => l.event));
  }
}
