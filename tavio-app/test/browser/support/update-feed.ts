import { execFile } from "node:child_process";
import { createHash, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

export const feedPath = "/releases/latest/update.json";
const base64 = (bytes: Buffer | string) => Buffer.from(bytes).toString("base64");

// A throwaway minisign key pair, in the forms the updater reads: the public
// key setting and the feed's signatures (Base64 of the minisign text files).
class MinisignKey {
  private readonly keyId = randomBytes(8);
  private readonly secret: KeyObject;
  readonly pubkey: string;

  constructor() {
    const { publicKey, privateKey } = generateKeyPairSync("ed25519");
    this.secret = privateKey;
    const raw = Buffer.from(publicKey.export({ format: "jwk" }).x!, "base64url");
    const line = base64(Buffer.concat([Buffer.from("Ed"), this.keyId, raw]));
    this.pubkey = base64(`untrusted comment: minisign public key\n${line}\n`);
  }

  // A prehashed signature: over the package's BLAKE2b-512. The signed
  // trusted comment binds the package to the version of its release.
  sign(content: Buffer, version: string): string {
    const digest = createHash("blake2b512").update(content).digest();
    const signature = sign(null, digest, this.secret);
    const trusted = `timestamp:1700000000\tfile:tavio\tversion:${version}`;
    const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), this.secret);
    const line = base64(Buffer.concat([Buffer.from("ED"), this.keyId, signature]));
    return base64(`untrusted comment: signature from a test key\n${line}\ntrusted comment: ${trusted}\n${base64(global)}\n`);
  }
}

// The package of a version: a made-up program file.
export const packageOf = (version: string) => Buffer.from(`#!/bin/sh\necho tavio ${version}\n` + "#".repeat(300_000));

export interface UpdateFeed {
  // The test host's flags that point its updater at this feed.
  hostArgs: string[];
  // The feed offers `version`; `signedFor` makes its signature one of other
  // bytes, `release` serves the package signed for another version instead.
  offer(version: string, options?: { notes?: string; signedFor?: Buffer; release?: string }): void;
  // The feed has no document: 404.
  withdraw(): void;
  // Package answers send their first half, then wait for releasePackages().
  holdPackages(): void;
  releasePackages(): void;
  requests(path: string): number;
  close(): Promise<void>;
}

// The update feed and its packages over https on 127.0.0.1, with a
// self-signed certificate that the test host is told to trust.
export async function startUpdateFeed(): Promise<UpdateFeed> {
  const folder = await mkdtemp(join(tmpdir(), "tavio-feed-"));
  const keyFile = join(folder, "key.pem");
  const certificateFile = join(folder, "certificate.pem");
  await promisify(execFile)("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", keyFile, "-out", certificateFile, "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE",
  ]);
  const key = new MinisignKey();
  const files = new Map<string, Buffer>();
  const counts = new Map<string, number>();
  let held: Promise<void> | null = null;
  let release = () => {};

  const server = createServer({ key: await readFile(keyFile), cert: await readFile(certificateFile) }, async (request, response) => {
    const path = request.url ?? "";
    counts.set(path, (counts.get(path) ?? 0) + 1);
    const body = files.get(path);
    if (request.method !== "GET" || body === undefined) return void response.writeHead(404).end();
    response.writeHead(200, { "content-type": "application/octet-stream", "content-length": body.length });
    if (path === feedPath || held === null) return void response.end(body);
    const half = Math.floor(body.length / 2);
    response.write(body.subarray(0, half));
    await held;
    response.end(body.subarray(half));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `https://127.0.0.1:${(server.address() as { port: number }).port}`;

  return {
    hostArgs: ["--update-feed", origin + feedPath, "--update-pubkey", key.pubkey, "--update-ca", certificateFile],
    offer(version, options = {}) {
      const release = options.release ?? version;
      const content = packageOf(release);
      const packagePath = `/packages/tavio-${release}`;
      files.set(packagePath, content);
      const signature = key.sign(options.signedFor ?? content, release);
      const feed = { version, notes: options.notes, url: origin + packagePath, signature };
      files.set(feedPath, Buffer.from(JSON.stringify(feed)));
    },
    withdraw() {
      files.delete(feedPath);
    },
    holdPackages() {
      held = new Promise((resolve) => (release = resolve));
    },
    releasePackages() {
      release();
      held = null;
    },
    requests: (path) => counts.get(path) ?? 0,
    async close() {
      release();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await rm(folder, { recursive: true, force: true });
    },
  };
}
