// tavio-test-host under headless Chromium: the page it serves reaches the
// native half through the bridge script, tray lines reach the page as
// events, and requests without the token or from another origin are refused.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const program = process.env.TAVIO_TEST_HOST_PROGRAM;
const loopback = new Set(["127.0.0.1", "localhost"]);
let home, host, url, browser, context;

// The host's answer lines after the first, and what waits for the next.
const answers = [];
let answerWaiters = [];

function startHost() {
  home = mkdtempSync(join(tmpdir(), "tavio-browser-"));
  host = spawn(program, [], {
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      NO_COLOR: "1",
    },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: host.stdout });
  return new Promise((resolve, reject) => {
    host.once("exit", (code) => reject(new Error(`tavio-test-host ended with ${code}`)));
    lines.once("line", (line) => {
      resolve(JSON.parse(line).url);
      lines.on("line", (next) => {
        answers.push(JSON.parse(next));
        answerWaiters.forEach((wake) => wake());
        answerWaiters = [];
      });
    });
  });
}

// The first answer line that `match` accepts, once the host has written it.
async function answer(match) {
  for (;;) {
    const found = answers.find(match);
    if (found) return found;
    await new Promise((wake) => answerWaiters.push(wake));
  }
}

before(async () => {
  url = await startHost();
  browser = await chromium.launch({
    executablePath: process.env.TAVIO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  context = await browser.newContext();
  // A loaded machine can take long to start a page; the default 30 s is not enough.
  context.setDefaultTimeout(120_000);
  // Nothing but loopback: no test may need a public host.
  await context.route((u) => !loopback.has(u.hostname), (route) => route.abort("blockedbyclient"));
});

after(async () => {
  await browser?.close();
  if (host && host.exitCode === null) {
    const ended = new Promise((resolve) => host.once("exit", resolve));
    host.stdin.end();
    assert.equal(await ended, 0);
  }
  if (home) rmSync(home, { recursive: true, force: true });
});

// The application's own module takes the bridge off the window as it
// starts; these tests drive the bridge itself, so the page runs without it.
async function openPage(address = url) {
  const page = await context.newPage();
  await page.route("**/assets/*.js", (route) => route.abort("blockedbyclient"));
  await page.goto(address);
  await page.waitForFunction(() => typeof window.__TAVIO_IPC__ === "object");
  return page;
}

test("the page loads with the bridge in place, and its external links go to the opener", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "Tavio");
  // The link-click script reaches the bridge under the page's one name for it.
  await page.evaluate(() => {
    const link = document.createElement("a");
    link.href = "https://example.test/help";
    link.target = "_blank";
    link.textContent = "help";
    document.body.append(link);
    link.click();
  });
  assert.deepEqual(await answer((line) => "opened" in line), { opened: "https://example.test/help" });
  assert.equal(await page.evaluate(() => "__TAVIO__" in window), false);
  await page.close();
});

test("a command goes to the native half and its reply comes back", async () => {
  const page = await openPage();
  const status = await page.evaluate(() => window.__TAVIO_IPC__.invoke("get_sync_status", {}));
  assert.deepEqual(status, {
    is_syncing: false,
    is_watching: false,
    pending_files: 0,
    synced_files: 0,
    last_sync: null,
    folder_path: null,
    deletion_held: null,
    held_deletions: [],
  });
  const refused = await page.evaluate(() =>
    window.__TAVIO_IPC__.invoke("plugin:window|close", {}).then(
      () => "resolved",
      (failure) => failure,
    ),
  );
  assert.equal(refused, "Command plugin:window|close not allowed by ACL");
  await page.close();
});

test("an event of a tray line reaches the page's listener", async () => {
  const page = await openPage();
  await page.evaluate(async () => {
    window.received = [];
    const ipc = window.__TAVIO_IPC__;
    const handler = ipc.transformCallback((record) => window.received.push(record));
    await ipc.invoke("plugin:event|listen", { event: "tray-sync-now", target: { kind: "Any" }, handler });
  });
  host.stdin.write('{"tray":"sync_now"}\n');
  await page.waitForFunction(() => window.received.length > 0);
  const [record] = await page.evaluate(() => window.received);
  assert.equal(record.event, "tray-sync-now");
  assert.equal(record.payload, null);
  await page.close();
});

test("a request without the token, or from another origin, is refused", async () => {
  const page = await openPage();
  const status = await page.evaluate(async () => {
    const response = await fetch("/ipc", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ cmd: "get_sync_status", args: {} }),
    });
    return response.status;
  });
  assert.equal(status, 403);
  await page.close();

  // Under another name of the host no page is served, and so no bridge either.
  const elsewhere = await fetch(url.replace("127.0.0.1", "localhost"));
  assert.equal(elsewhere.status, 403);
  assert.doesNotMatch(await elsewhere.text(), /__TAVIO_IPC__/);
});
