export type ViewId = "dashboard" | "subdomain" | "hybrid" | "settings";
