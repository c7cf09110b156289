// The last name of a slash-separated path, as a collapsed panel shows it.
export const lastSegment = (path: string | null) => (path ? path.split("/").filter(Boolean).pop() ?? path : "");
