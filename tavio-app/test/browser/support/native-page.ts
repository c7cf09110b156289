import type { Browser, Page } from "playwright-core";
import { openContext } from "./chromium";
import type { NativeHost } from "./native-host";

// The page's shell interface carries application commands to the native host;
// the shell's own facilities, which the headless host lacks, answer as a shell
// with no update and no events would.
function forwardingShell() {
  let lastId = 0;
  const forward = (window as any).__nativeInvoke as (cmd: string, args: unknown) => Promise<{ ok: boolean; value: unknown }>;
  Object.defineProperty(window, "__TAVIO_IPC__", {
    value: Object.freeze({
      async invoke(cmd: string, args: Record<string, unknown> = {}) {
        if (cmd === "plugin:event|listen") return ++lastId;
        if (cmd === "plugin:event|unlisten" || cmd === "plugin:updater|check") return null;
        const reply = await forward(cmd, args);
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      transformCallback: () => ++lastId,
      unregisterCallback: () => {},
    }),
  });
}

// The built page in a fresh context whose commands the native host answers.
export async function openNativePage(
  browser: Browser,
  url: string,
  native: NativeHost,
  options: { colorScheme?: "light" | "dark" } = {},
): Promise<Page> {
  const context = await openContext(browser, options.colorScheme);
  await context.exposeFunction("__nativeInvoke", (cmd: string, args: unknown) => native.invoke(cmd, args));
  await context.addInitScript(forwardingShell);
  const page = await context.newPage();
  await page.goto(url + "/index.html");
  return page;
}
