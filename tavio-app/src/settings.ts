// Settings of the web interface, fixed at build time.
export const SITE_DOMAIN = "tavio.app";
export const DEFAULT_CNAME_TARGET = "cname.tavio.app";
