// The text of an update failure: a text as it is, anything else by its string form.
export const updateFailureText = (failure: unknown) => (typeof failure === "string" ? failure : String(failure));

// A feed without a document answers 404: that counts as no update.
export const meansNoUpdate = (text: string) => text.includes("404");

export const isOffer = (answer: { available: boolean; version?: string }) =>
  answer.available && typeof answer.version === "string" && answer.version !== "";

export const upToDateText = "You're already on the latest version!";
