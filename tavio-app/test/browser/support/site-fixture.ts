import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import type { NativeHost } from "./native-host";
import { SiteService } from "./service";

// The Markdown source of one folder's page.
export const sourceOf = (title: string) => `# ${title}\n\nFirst paragraph.\n\nSecond paragraph.\n`;

const range = (source: string, text: string) => {
  const start = source.indexOf(text);
  return `data-source-start="${start}" data-source-end="${start + text.length}"`;
};

// The page the service generated for a folder: each element carries its source range.
export function generatedPage(folder: string, title: string, extraHead = "", extraBody = "") {
  const file = folder ? `${folder}/index.md` : "index.md";
  const source = sourceOf(title);
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${title}</title>${extraHead}</head>
<body class="bg-white">
<main style="padding:96px 32px">
<h1 id="title" data-source-file="${file}" ${range(source, `# ${title}`)}>${title}</h1>
<p id="first" data-source-file="${file}" ${range(source, "First paragraph.")}>First paragraph.</p>
<p id="second" data-source-file="${file}" ${range(source, "Second paragraph.")}>Second paragraph.</p>
${extraBody}
</main>
</body></html>`;
}

// Folder of the site and the title of its page.
export const siteFolders: [string, string][] = [
  ["", "Home"],
  ["blog", "Blog"],
  ["docs", "Docs"],
];

export const pagePath = (folder: string) => (folder ? `${folder}/index.html` : "index.html");

// A signed-in account whose bound site folder holds `sources` (by path), synced once.
export async function signedInFolder(native: NativeHost, email: string, sources: Record<string, string>) {
  await native.call("signup", { email, password: "long enough 1" });
  const site = join(native.sandbox, "site");
  for (const [path, text] of Object.entries(sources)) {
    const file = join(site, path);
    await mkdir(dirname(file), { recursive: true });
    await writeFile(file, text);
  }
  await native.call("select_folder", { path: site });
  await native.call("trigger_sync");
  return { site, service: new SiteService(native) };
}

// A signed-in account with a bound, synced site folder of three pages, whose
// generated pages the service holds.
export async function signedInSite(native: NativeHost, email: string) {
  const sources = Object.fromEntries(siteFolders.map(([folder, title]) => [join(folder, "index.md"), sourceOf(title)]));
  const bound = await signedInFolder(native, email, sources);
  await putGeneratedPages(bound.service);
  return bound;
}

export async function putGeneratedPages(service: SiteService) {
  for (const [folder, title] of siteFolders) await service.putSitePage(pagePath(folder), generatedPage(folder, title));
}
