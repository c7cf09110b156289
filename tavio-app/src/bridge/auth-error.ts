const endedSignIn = ["refresh token", "not authenticated", "session expired"];
// A status only as a whole number: "report-2401.md" names a file, not an answer.
const refusedStatus = /(?<![0-9a-z])40[13](?![0-9a-z])/;

// True when a failure says the sign-in has ended; an error object counts by its string form.
export function isAuthError(failure: unknown): boolean {
  const text = String(failure).toLowerCase();
  return endedSignIn.some((part) => text.includes(part)) || refusedStatus.test(text);
}
