// Images of a page as the canvas shows them. A page may give an image an
// address relative to the page's own place on the site, which the canvas
// frame does not have: such an image is shown from the address the site
// loads it from, and the saved page gets back the address it had.

// On an image whose address the canvas changed: the shown address, a space,
// then the page's own (a parsed address holds no space). Its prefix marks a
// name the canvas gave, so the save parses what carries it.
const ADDRESS_OF = "data-tavio-inert-address";

// The address a page has on the site: the account's site on the service,
// then the page's path there ("blog/index.html").
export function pageAddressOnSite(serviceUrl: string, userId: string, pagePath: string): string {
  return new URL(`sites/${encodeURIComponent(userId)}/${pagePath}`, serviceUrl.replace(/\/*$/, "/")).href;
}

// The address as the site resolves it; none for an absolute one or one no browser could load.
function resolved(address: string, pageAddress: string): string | null {
  if (URL.canParse(address)) return null;
  return URL.canParse(address, pageAddress) ? new URL(address, pageAddress).href : null;
}

// Resolves, in place, the relative image addresses under `root` against the page's address.
export function showImagesFrom(root: ParentNode, pageAddress: string): void {
  for (const image of Array.from(root.querySelectorAll("img[src]"))) {
    const address = image.getAttribute("src")!;
    // An empty address loads nothing on the site either.
    const shown = address.trim() === "" ? null : resolved(address, pageAddress);
    if (shown === null) continue;
    image.setAttribute("src", shown);
    image.setAttribute(ADDRESS_OF, `${shown} ${address}`);
  }
}

// The inverse, for the saved page: an image that still shows the address the
// canvas gave it gets its own back; one given another address keeps that.
// Whether any image carried the canvas's address.
export function giveImagesTheirAddresses(root: ParentNode): boolean {
  const images = Array.from(root.querySelectorAll(`[${ADDRESS_OF}]`));
  for (const image of images) {
    const value = image.getAttribute(ADDRESS_OF)!;
    image.removeAttribute(ADDRESS_OF);
    const space = value.indexOf(" ");
    if (space > 0 && image.getAttribute("src") === value.slice(0, space)) image.setAttribute("src", value.slice(space + 1));
  }
  return images.length > 0;
}

// The address an image's component holds, where the library drew another in
// its place (a stand-in picture for one that did not load).
function componentAddress(image: Element): string | null {
  const model = (image as { __gjsv?: { model?: { get(name: string): unknown } } }).__gjsv?.model;
  const address = model?.get("src");
  return typeof address === "string" && address !== image.getAttribute("src") ? address : null;
}

// The markup of `element`'s content with its images' own addresses, for what
// reads it as the page's (the source editor writes its images into the Markdown).
export function ownMarkupOf(element: Element): string {
  const drawn = Array.from(element.querySelectorAll("img"), componentAddress);
  const markup = element.innerHTML;
  if (!markup.includes(ADDRESS_OF) && drawn.every((address) => address === null)) return markup;
  // A template's content loads nothing.
  const template = document.createElement("template");
  template.innerHTML = markup;
  template.content.querySelectorAll("img").forEach((image, at) => {
    const address = drawn[at];
    if (address !== null && address !== undefined) image.setAttribute("src", address);
  });
  giveImagesTheirAddresses(template.content);
  return template.innerHTML;
}
