import type { Browser, BrowserContext, Page } from "playwright-core";
import { openContext } from "./chromium";
import type { NativeHost, NativeReply } from "./native-host";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// The shell's own facilities that the headless host lacks, answered as a shell
// with no update would; a test may change them (the folder picker's choice).
const shellFacilities = (): Record<string, NativeReply> => ({
  "plugin:updater|check": { ok: true, value: null },
  "plugin:dialog|open": { ok: true, value: null },
  "plugin:shell|open": { ok: true, value: null },
});

export interface NativePage {
  page: Page;
  // Every command the page sent, in order.
  calls: Call[];
  shell: Record<string, NativeReply>;
  console: string[];
}

// The page's shell interface: event subscriptions stay in the page (the headless
// host sends no events to it), every other command goes to the test.
function forwardingShell() {
  let lastId = 0;
  const forward = (window as any).__nativeInvoke as (cmd: string, args: unknown) => Promise<NativeReply>;
  Object.defineProperty(window, "__TAVIO_IPC__", {
    value: Object.freeze({
      async invoke(cmd: string, args: Record<string, unknown> = {}) {
        if (cmd === "plugin:event|listen") return ++lastId;
        if (cmd === "plugin:event|unlisten") return null;
        const reply = await forward(cmd, JSON.parse(JSON.stringify(args ?? {})));
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      transformCallback: () => ++lastId,
      unregisterCallback: () => {},
    }),
  });
}

// The built page in the context, driven by the real native half.
export async function openNativeApp(context: BrowserContext, appUrl: string, native: NativeHost): Promise<NativePage> {
  const calls: Call[] = [];
  const shell = shellFacilities();
  await context.exposeFunction("__nativeInvoke", (cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    return shell[cmd] ?? native.invoke(cmd, args);
  });
  await context.addInitScript(forwardingShell);
  const page = await context.newPage();
  const console: string[] = [];
  page.on("console", (message) => console.push(message.text()));
  page.on("pageerror", (error) => console.push("pageerror: " + error.message));
  await page.goto(appUrl + "/index.html");
  return { page, calls, shell, console };
}

// The built page in a fresh context of its own, driven by the real native half.
export async function openNativePage(
  browser: Browser,
  url: string,
  native: NativeHost,
  options: { colorScheme?: "light" | "dark" } = {},
): Promise<Page> {
  return (await openNativeApp(await openContext(browser, options.colorScheme), url, native)).page;
}
