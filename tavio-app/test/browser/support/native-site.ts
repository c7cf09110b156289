import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startNativeHost, type NativeHost } from "./native-host";

export interface NativeSite {
  native: NativeHost;
  // The site page as the fake service stores it, or null when it has none.
  servicePage(path: string): Promise<string | null>;
  close(): Promise<void>;
}

const EMAIL = "site@example.com";
const PASSWORD = "long enough 1";

async function serviceCall(url: string, init: RequestInit & { token?: string }): Promise<any> {
  const headers: Record<string, string> = { "content-type": "application/json" };
  if (init.token) headers.authorization = `Bearer ${init.token}`;
  const response = await fetch(url, { ...init, headers });
  return { status: response.status, body: await response.json() };
}

async function expectOk(call: Promise<{ ok: boolean; value: unknown }>, what: string) {
  const reply = await call;
  if (!reply.ok) throw new Error(`${what} failed: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

// A signed-in native host whose bound folder holds `sources`, synced once, and
// whose service holds the generated `pages`.
export async function startNativeSite(sources: Record<string, string>, pages: Record<string, string>): Promise<NativeSite> {
  const native = await startNativeHost();
  const folder = await mkdtemp(join(tmpdir(), "tavio-site-"));
  try {
    for (const [path, text] of Object.entries(sources)) {
      await mkdir(dirname(join(folder, path)), { recursive: true });
      await writeFile(join(folder, path), text);
    }
    await expectOk(native.invoke("signup", { email: EMAIL, password: PASSWORD }), "signup");
    const signedIn = await serviceCall(`${native.serviceUrl}/api/auth/login`, {
      method: "POST",
      body: JSON.stringify({ email: EMAIL, password: PASSWORD }),
    });
    const token: string = signedIn.body.data.access_token;
    for (const [path, html] of Object.entries(pages)) {
      const saved = await serviceCall(`${native.serviceUrl}/api/sync/site-page`, {
        method: "POST",
        token,
        body: JSON.stringify({ path, html }),
      });
      if (saved.status !== 200) throw new Error(`seeding ${path}: ${JSON.stringify(saved.body)}`);
    }
    await expectOk(native.invoke("select_folder", { path: folder }), "select_folder");
    await expectOk(native.invoke("trigger_sync", {}), "trigger_sync");

    return {
      native,
      async servicePage(path) {
        const read = await serviceCall(`${native.serviceUrl}/api/sync/site-page?path=${encodeURIComponent(path)}`, {
          method: "GET",
          token,
        });
        return read.status === 200 ? String(read.body.data.html) : null;
      },
      async close() {
        await native.close();
        await rm(folder, { recursive: true, force: true });
      },
    };
  } catch (failure) {
    await native.close();
    await rm(folder, { recursive: true, force: true });
    throw failure;
  }
}
