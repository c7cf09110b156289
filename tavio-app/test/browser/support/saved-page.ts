import { expect } from "vitest";
import type { Page } from "playwright-core";
import type { SiteService } from "./service";

// Saves in the editor, then waits until the sync has brought the service a
// home page that `expected` accepts; answers that page's text.
export async function saveAndFetchHome(
  page: Page,
  service: SiteService,
  expected: (html: string) => boolean,
): Promise<string> {
  await page.getByRole("button", { name: "Save Changes" }).click();
  let stored = "";
  await expect
    .poll(
      async () => {
        stored = (await service.sitePage("index.html")) ?? "";
        return expected(stored);
      },
      { timeout: 30_000 },
    )
    .toBe(true);
  return stored;
}
