import type { NativeHost } from "./native-host";

// The fake service as the site's account sees it, through its own API with the
// token the native host holds: what a test puts there and what it finds there.
export class SiteService {
  constructor(private readonly native: NativeHost) {}

  private async request(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
    const token = await this.native.call<string | null>("get_access_token");
    if (!token) throw new Error("the native host holds no access token");
    const response = await fetch(this.native.serviceUrl + path, {
      method,
      headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, json: await response.json() };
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

  // The project structure the service holds (its JSON record), or null.
  async projectStructure(): Promise<any> {
    const { status, json } = await this.request("GET", "/api/sync/project-structure");
    return status === 200 ? json.data : null;
  }

  // How many requests the service has received for the route so far.
  async requestCount(method: string, path: string): Promise<number> {
    const response = await fetch(
      `${this.native.serviceUrl}/__journal/count?method=${method}&path=${encodeURIComponent(path)}`,
    );
    return (await response.json()).count;
  }
}
