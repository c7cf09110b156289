import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import type { NativeHost } from "./native-host";

const buildFolder = fileURLToPath(new URL("../../../../build", import.meta.url));
const drivenWindowProgram = process.env.TAVIO_DRIVEN_WINDOW ?? join(buildFolder, "tavio-app/native/tavio-driven-window");
const driverScript = fileURLToPath(new URL("./window-driver.js", import.meta.url));

// A private X server on a display number of its own.
export interface XServer {
  display: string;
  close(): Promise<void>;
}

export async function startXServer(): Promise<XServer> {
  const { child, line } = await startPrinting("/usr/bin/Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]);
  return { display: `:${line.trim()}`, close: () => ended(child, "SIGTERM") };
}

// A program that prints what a client needs (a display, an address) as its first line.
async function startPrinting(program: string, args: string[]): Promise<{ child: ChildProcess; line: string }> {
  const child = spawn(program, args, { stdio: ["ignore", "pipe", "ignore"] });
  const line = await new Promise<string>((resolve, reject) => {
    createInterface({ input: child.stdout! }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`${program} exited with ${code}`)));
  });
  return { child, line };
}

function ended(child: ChildProcess, signal: NodeJS.Signals): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exit = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  child.kill(signal);
  return exit;
}

// What the window said while the driver worked it.
export interface WindowRun {
  // The driver's reports, in order.
  reports: Record<string, unknown>[];
  // Every address a frame of the view was asked to go to, in order.
  navigations: string[];
  // Every new window asked for.
  newWindows: string[];
  // The program's log.
  log: string;
  exitCode: number | null;
}

export interface DriverPlan {
  // The folders whose pages the driver opens, wakes, edits and saves, in order.
  folders: string[];
  // The text it types at the end of each page's "Hello world.".
  text: string;
}

// Runs the desktop program in a real window on `display`, with the sign-in
// and bound folder of `native`'s sandbox and a session bus of its own, until
// the driver has worked through `plan` and `settled` has ended (what the
// program still does after the driver's last step, such as a sync); then
// ends it.
export async function driveWindow(
  native: NativeHost,
  display: string,
  plan: DriverPlan,
  settled: () => Promise<void>,
): Promise<WindowRun> {
  const runtime = join(native.sandbox, "run");
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const script = join(native.sandbox, "driver.js");
  await writeFile(script, `const PLAN = ${JSON.stringify(plan)};\n${await readFile(driverScript, "utf8")}`);
  const bus = await startPrinting("/usr/bin/dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"]);
  const program = spawn(drivenWindowProgram, [script], {
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: bus.line.trim(),
      HOME: native.sandbox,
      XDG_CONFIG_HOME: join(native.sandbox, "config"),
      XDG_DATA_HOME: join(native.sandbox, "data"),
      XDG_RUNTIME_DIR: runtime,
      DISPLAY: display,
      NO_AT_BRIDGE: "1",
      NO_COLOR: "1",
    },
  });
  const run: WindowRun = { reports: [], navigations: [], newWindows: [], log: "", exitCode: null };
  program.stdout!.on("data", (chunk: Buffer) => (run.log += chunk.toString()));
  const finished = new Promise<void>((resolve) => {
    createInterface({ input: program.stderr! }).on("line", (line) => {
      if (line.startsWith("NAVIGATION ")) run.navigations.push(line.slice(11));
      else if (line.startsWith("NEW-WINDOW ")) run.newWindows.push(line.slice(11));
      else if (line.startsWith("DRIVER ")) {
        const report = JSON.parse(line.slice(7));
        run.reports.push(report);
        if (report.step === "done" || report.step === "failed") resolve();
      } else run.log += line + "\n";
    });
    program.once("exit", () => resolve());
  });
  // The driver's own waits end in a report; this ends a program that hangs.
  const deadline = setTimeout(() => program.kill("SIGKILL"), 270_000);
  try {
    await finished;
    if (run.reports.at(-1)?.step === "done") await settled();
  } finally {
    const exit = new Promise<number | null>((resolve) => {
      if (program.exitCode !== null || program.signalCode !== null) resolve(program.exitCode);
      else program.once("exit", (code) => resolve(code));
    });
    program.kill("SIGTERM");
    run.exitCode = await exit;
    clearTimeout(deadline);
    await ended(bus.child, "SIGTERM");
  }
  return run;
}
