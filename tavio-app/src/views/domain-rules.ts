import { SITE_DOMAIN } from "../settings";

export const SAMPLE_HOST = "www.example.com";

export const subdomainFieldText = (typed: string) => typed.toLowerCase().replace(/[^a-z0-9-]/g, "");

export function subdomainProblem(value: string): string | null {
  if (value === "") return "Please enter a subdomain";
  if (value.length < 3) return "Subdomain must be at least 3 characters";
  if (value.length > 32) return "Subdomain must be 32 characters or less";
  if (!/^[a-z0-9]([a-z0-9-]*[a-z0-9])?$/.test(value))
    return "Subdomain can only contain lowercase letters, numbers, and hyphens (not at start/end)";
  return null;
}

export function normaliseCustomDomain(typed: string): string {
  const value = typed.trim().toLowerCase().replace(/\s/g, "");
  if (value === "" || value.startsWith("*.")) return value;
  if (value.includes("://")) {
    try {
      return new URL(value).hostname.toLowerCase().replace(/\.$/, "");
    } catch {
      return value;
    }
  }
  return value.replace(/\.$/, "");
}

const hostName =
  /^(?=.{1,253}$)(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)(?:\.(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?))+$/;

export function customDomainProblem(value: string): string | null {
  if (value === "") return "Please enter a custom domain";
  if (value.startsWith("*.")) return "Wildcard domains are not supported";
  if (value === SITE_DOMAIN || value.endsWith("." + SITE_DOMAIN)) return `Custom domains cannot be on ${SITE_DOMAIN}`;
  if (!hostName.test(value)) return `Custom domain must be a valid hostname (e.g., ${SAMPLE_HOST})`;
  return null;
}

export const isTakenText = (text: string) => text.includes("already taken") || text.includes("exists");
