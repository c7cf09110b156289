// The class names and ids of the elements of plain markup as the browser
// writes it (no comments, no raw text, no foreign content), read from the
// text: there every "<" and a letter outside an attribute's value starts a
// tag, and every attribute is written ` name="value"` with its quotes escaped.

const START_TAG = /<[a-zA-Z][^\s/>]*((?:\s=?[^\s/>=]+="[^"]*")*)>/g;
const ATTRIBUTE = /\s(=?[^\s/>=]+)="([^"]*)"/g;
const ESCAPED = /&(amp|quot|nbsp|lt|gt);/g;
const CHARACTERS: Record<string, string> = { amp: "&", quot: '"', nbsp: "\u00a0", lt: "<", gt: ">" };

const unescaped = (value: string) => (value.includes("&") ? value.replace(ESCAPED, (_, name: string) => CHARACTERS[name]) : value);

// Calls `found` with the value of each class and id attribute in `markup`.
export function eachClassAndId(markup: string, found: (attribute: "class" | "id", value: string) => void): void {
  for (const [, attributes] of markup.matchAll(START_TAG)) {
    if (!attributes) continue;
    for (const [, name, value] of attributes.matchAll(ATTRIBUTE)) {
      if (name === "class" || name === "id") found(name, unescaped(value));
    }
  }
}
