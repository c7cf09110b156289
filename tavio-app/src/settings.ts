// Settings of the web interface, fixed at build time.
export const SITE_DOMAIN = "tavio.app";
export const DEFAULT_CNAME_TARGET = "cname.tavio.app";
// The public web-font service whose style sheets pages link; a font chosen in
// the editor is linked from it, so the published page shows it too.
export const FONT_SERVICE_URL = "https://fonts.googleapis.com";
