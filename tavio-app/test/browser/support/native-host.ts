import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { chmod, copyFile, mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const buildFolder = fileURLToPath(new URL("../../../../build", import.meta.url));
const headlessProgram = process.env.TAVIO_HEADLESS ?? join(buildFolder, "tavio-app/native/tavio-headless");
const testHostProgram = process.env.TAVIO_TEST_HOST ?? join(buildFolder, "tavio-app/native/tavio-test-host");
const fakeServiceProgram = process.env.TAVIO_FAKE_SERVICE ?? join(buildFolder, "tavio-client/tavio-fake-service");

function firstLine(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (line) => {
      lines.close();
      resolve(line);
    });
    child.once("exit", (code) => reject(new Error(`exited with ${code} before printing its address`)));
  });
}

export interface NativeReply {
  ok: boolean;
  value: unknown;
}

export interface NativeHost {
  serviceUrl: string;
  // A folder of the sandbox for the test's own files, such as a site folder to bind.
  sandbox: string;
  // The index the host keeps its cache and file records in.
  indexFile: string;
  configFile: string;
  // The program file it runs: for `ownCopy`, a copy in the sandbox.
  program: string;
  // The test host's page address (with its token); empty for the headless host.
  pageUrl: string;
  // Targets the page had the test host open, in order.
  opened: string[];
  // The folder picker's answer from now on (test host only); null cancels.
  answerFolderPicker(path: string | null): void;
  invoke(cmd: string, args?: unknown): Promise<NativeReply>;
  // The command's value; a failure throws its text.
  call<T = unknown>(cmd: string, args?: unknown): Promise<T>;
  close(): Promise<void>;
}

export interface HostOptions {
  args?: string[];
  // Arguments of the fake service, such as a state folder and an account.
  serviceArgs?: string[];
  // Settings of config.json besides the service's address.
  config?: Record<string, unknown>;
  // Runs a copy of the program, so that an installed update replaces the copy
  // and never the build's own file.
  ownCopy?: boolean;
  // The service address the host is configured with, in place of the fake service's.
  apiBaseUrl?: string;
}

// The fake service program, started with `args`, and the address it serves.
export async function startService(args: string[] = []): Promise<{ process: ChildProcess; url: string }> {
  const service = spawn(fakeServiceProgram, args, { stdio: ["ignore", "pipe", "inherit"] });
  return { process: service, url: await firstLine(service) };
}

// The real native half, run in a sandbox of its own against the fake service and
// driven one JSON line per call: the headless host, or the test host, which
// also serves the page and its bridge to a browser.
export async function startNativeHost(
  kind: "headless" | "test-host" = "headless",
  options: HostOptions = {},
): Promise<NativeHost> {
  const { process: service, url: serviceUrl } = await startService(options.serviceArgs);
  const sandbox = await mkdtemp(join(tmpdir(), "tavio-native-"));
  const configFolder = join(sandbox, "config", "tavio", "tavio-client");
  const configFile = join(configFolder, "config.json");
  await mkdir(configFolder, { recursive: true });
  await writeFile(configFile, JSON.stringify({ api_base_url: options.apiBaseUrl ?? serviceUrl, ...options.config }));

  let program = kind === "headless" ? headlessProgram : testHostProgram;
  if (options.ownCopy) {
    const copy = join(sandbox, "bin", "tavio-test-host");
    await mkdir(join(sandbox, "bin"));
    await copyFile(program, copy);
    await chmod(copy, 0o755);
    program = copy;
  }
  const host = spawn(program, options.args ?? [], {
    stdio: ["pipe", "pipe", "ignore"],
    env: { ...process.env, XDG_CONFIG_HOME: join(sandbox, "config"), XDG_DATA_HOME: join(sandbox, "data") },
  });
  const waiting = new Map<number, (reply: NativeReply) => void>();
  const opened: string[] = [];
  let served: (url: string) => void = () => {};
  const pageUrl = kind === "headless" ? Promise.resolve("") : new Promise<string>((resolve) => (served = resolve));
  createInterface({ input: host.stdout! }).on("line", (line) => {
    const message = JSON.parse(line);
    if (typeof message.url === "string") served(message.url);
    if (typeof message.opened === "string") opened.push(message.opened);
    if (typeof message.id === "number") {
      waiting.get(message.id)?.({ ok: message.ok, value: message.value });
      waiting.delete(message.id);
    }
  });
  let lastId = 0;

  const invoke = (cmd: string, args: unknown = {}) => {
    const id = ++lastId;
    return new Promise<NativeReply>((resolve) => {
      waiting.set(id, resolve);
      host.stdin!.write(JSON.stringify({ id, cmd, args }) + "\n");
    });
  };

  return {
    serviceUrl,
    program,
    pageUrl: await pageUrl,
    opened,
    answerFolderPicker(path) {
      host.stdin!.write(JSON.stringify({ pick_folder: path }) + "\n");
    },
    sandbox,
    indexFile: join(sandbox, "data", "tavio", "tavio-client", "index.db"),
    configFile,
    invoke,
    async call<T>(cmd: string, args: unknown = {}) {
      const reply = await invoke(cmd, args);
      if (!reply.ok) throw new Error(`${cmd}: ${String(reply.value)}`);
      return reply.value as T;
    },
    async close() {
      const ended = new Promise((resolve) => host.once("exit", resolve));
      host.stdin!.end();
      await ended;
      // Stopped before the folders go: a state folder of the test's may be read again.
      if (service.exitCode === null && service.signalCode === null) {
        const stopped = new Promise((resolve) => service.once("exit", resolve));
        service.kill("SIGTERM");
        await stopped;
      }
      await rm(sandbox, { recursive: true, force: true });
    },
  };
}
