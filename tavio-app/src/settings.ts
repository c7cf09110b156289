import pageFontsUrl from "./fonts/page-fonts.css?url";

// Settings of the web interface, fixed at build time.
export const SITE_DOMAIN = "tavio.app";
export const DEFAULT_CNAME_TARGET = "cname.tavio.app";
// The style sheet of the families that the font picker offers, an asset of our own build.
export const PAGE_FONTS_URL: string = pageFontsUrl;
