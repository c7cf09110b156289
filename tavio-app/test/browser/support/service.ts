import { request } from "node:http";
import type { NativeHost } from "./native-host";

// A connection of its own per request: the service closes idle ones after a second.
function send(url: string, method: string, headers: Record<string, string>, body?: unknown) {
  const text = body === undefined ? undefined : JSON.stringify(body);
  return new Promise<{ status: number; json: any }>((resolve, reject) => {
    const sent = request(url, { method, agent: false, headers: { ...headers, "content-type": "application/json" } }, (response) => {
      const chunks: Buffer[] = [];
      response.on("data", (chunk: Buffer) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode ?? 0, json: JSON.parse(Buffer.concat(chunks).toString()) }));
      response.on("error", reject);
    });
    sent.on("error", reject);
    sent.end(text);
  });
}

// The fake service as the site's account sees it, through its own API with the
// token the native host holds: what a test puts there and what it finds there.
export class SiteService {
  constructor(private readonly native: Pick<NativeHost, "serviceUrl" | "call">) {}

  // The service at the address as the account sees it, signed in on its own; null when refused.
  static async signIn(serviceUrl: string, email: string, password: string): Promise<SiteService | null> {
    const { status, json } = await send(`${serviceUrl}/api/auth/login`, "POST", {}, { email, password });
    if (status !== 200) return null;
    const token: string = json.data.access_token;
    return new SiteService({ serviceUrl, call: (async () => token) as NativeHost["call"] });
  }

  private async request(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
    const token = await this.native.call<string | null>("get_access_token");
    if (!token) throw new Error("the native host holds no access token");
    return send(this.native.serviceUrl + path, method, { authorization: `Bearer ${token}` }, body);
  }

  async putSitePage(path: string, html: string) {
    const { status } = await this.request("POST", "/api/sync/site-page", { path, html });
    if (status !== 200) throw new Error(`storing ${path} answered ${status}`);
  }

  // The page the service holds under the path, or null.
  async sitePage(path: string): Promise<string | null> {
    const { status, json } = await this.request("GET", `/api/sync/site-page?path=${encodeURIComponent(path)}`);
    return status === 200 ? json.data.html : null;
  }

  // The paths of the files the service holds, in its order.
  async filePaths(): Promise<string[]> {
    const { status, json } = await this.request("GET", "/api/sync/manifest");
    if (status !== 200) throw new Error(`the manifest answered ${status}`);
    return json.data.files.map((entry: { path: string }) => entry.path);
  }

  // The project structure the service holds (its JSON record), or null.
  async projectStructure(): Promise<any> {
    const { status, json } = await this.request("GET", "/api/sync/project-structure");
    return status === 200 ? json.data : null;
  }

  // The plan that the service's subscription status answers from now on.
  async setSubscriptionTier(tier: string) {
    const { status } = await send(`${this.native.serviceUrl}/__subscription/tier`, "POST", {}, { tier });
    if (status !== 200) throw new Error(`setting the plan answered ${status}`);
  }

  // How many requests the service has received for the route so far.
  async requestCount(method: string, path: string): Promise<number> {
    const query = `method=${method}&path=${encodeURIComponent(path)}`;
    return (await send(`${this.native.serviceUrl}/__journal/count?${query}`, "GET", {})).json.count;
  }
}
