export type Tier = string;

export interface Plan {
  badge: "Premium" | "Free";
  line: string;
  accountButton: "Manage" | "Upgrade";
}

export function planOf(tier: Tier): Plan {
  return tier === "premium"
    ? { badge: "Premium", line: "Unlimited builds & storage", accountButton: "Manage" }
    : { badge: "Free", line: "10 builds/month, 200MB storage", accountButton: "Upgrade" };
}

// The tier of a subscription answer, or null when it carries none.
export function tierOf(answer: unknown): Tier | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { success, data } = answer as { success?: unknown; data?: unknown };
  if (success !== true || typeof data !== "object" || data === null) return null;
  const tier = (data as { tier?: unknown }).tier;
  return typeof tier === "string" ? tier : "";
}

export const subscriptionUrl = (apiBaseUrl: string) => apiBaseUrl.replace(/\/+$/, "") + "/api/subscription/status";

export const avatarLetter = (email: string) => email.charAt(0).toUpperCase();
