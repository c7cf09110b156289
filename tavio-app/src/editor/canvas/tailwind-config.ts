// Reads a page's `tailwind.config = {...}` as data. The page comes from the
// service, so its script is never run: only plain literals (objects, arrays,
// strings, numbers, booleans, null) are kept; any other value (a function, a
// call, a variable, a template literal) is dropped with a console warning.

export type ConfigValue = string | number | boolean | null | ConfigValue[] | { [key: string]: ConfigValue };

const DROPPED = Symbol("dropped");
type Parsed = ConfigValue | typeof DROPPED;

class LiteralReader {
  private pos = 0;
  constructor(private readonly text: string) {}

  private skipSpace(): void {
    for (;;) {
      const rest = this.text.slice(this.pos);
      const space = /^(?:\s+|\/\/[^\n]*|\/\*[\s\S]*?\*\/)/.exec(rest);
      if (!space) return;
      this.pos += space[0].length;
    }
  }

  private peek(): string {
    this.skipSpace();
    return this.text[this.pos] ?? "";
  }

  private expect(char: string): void {
    if (this.peek() !== char) throw new Error(`expected "${char}" at ${this.pos}`);
    this.pos++;
  }

  value(path: string): Parsed {
    const char = this.peek();
    if (char === "{") return this.object(path);
    if (char === "[") return this.array(path);
    if (char === '"' || char === "'") return this.string();
    const literal = /^(?:-?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?|true|false|null)(?![\w$.(])/i.exec(this.text.slice(this.pos));
    if (literal && this.followedByEnd(literal[0].length)) {
      this.pos += literal[0].length;
      const word = literal[0];
      return word === "true" ? true : word === "false" ? false : word === "null" ? null : Number(word);
    }
    this.skipExpression();
    console.warn(`[tailwind config] dropped a value that is not plain data at ${path || "the top"}`);
    return DROPPED;
  }

  private followedByEnd(length: number): boolean {
    const after = this.text.slice(this.pos + length).trimStart()[0] ?? "";
    return after === "" || after === "," || after === "}" || after === "]" || after === ";";
  }

  private string(): string {
    const quote = this.text[this.pos];
    let out = "";
    for (this.pos++; this.pos < this.text.length; this.pos++) {
      const char = this.text[this.pos];
      if (char === quote) {
        this.pos++;
        return out;
      }
      if (char === "\\") {
        const next = this.text[++this.pos];
        out += next === "n" ? "\n" : next === "t" ? "\t" : next;
      } else {
        out += char;
      }
    }
    throw new Error("unterminated string");
  }

  private key(): string {
    const char = this.peek();
    if (char === '"' || char === "'") return this.string();
    const name = /^[\w$-]+/.exec(this.text.slice(this.pos));
    if (!name) throw new Error(`expected a key at ${this.pos}`);
    this.pos += name[0].length;
    return name[0];
  }

  private object(path: string): { [key: string]: ConfigValue } {
    const out: { [key: string]: ConfigValue } = {};
    this.expect("{");
    while (this.peek() !== "}") {
      const key = this.key();
      const keyPath = path ? `${path}.${key}` : key;
      if (this.peek() === ":") {
        this.pos++;
        const value = this.value(keyPath);
        if (value !== DROPPED) out[key] = value;
      } else {
        this.skipExpression();
        console.warn(`[tailwind config] dropped a value that is not plain data at ${keyPath}`);
      }
      if (this.peek() === ",") this.pos++;
      else break;
    }
    this.expect("}");
    return out;
  }

  private array(path: string): ConfigValue[] {
    const out: ConfigValue[] = [];
    this.expect("[");
    while (this.peek() !== "]") {
      const value = this.value(`${path}[${out.length}]`);
      if (value !== DROPPED) out.push(value);
      if (this.peek() === ",") this.pos++;
      else break;
    }
    this.expect("]");
    return out;
  }

  // Skips one expression: up to a comma or closing bracket at its own depth,
  // passing over nested brackets, strings and template literals.
  private skipExpression(): void {
    let depth = 0;
    while (this.pos < this.text.length) {
      const char = this.text[this.pos];
      if (depth === 0 && (char === "," || char === "}" || char === "]" || char === ";")) return;
      if (char === '"' || char === "'") {
        this.string();
        continue;
      }
      if (char === "`") {
        this.skipTemplate();
        continue;
      }
      if (char === "{" || char === "[" || char === "(") depth++;
      if (char === "}" || char === "]" || char === ")") depth--;
      this.pos++;
    }
  }

  private skipTemplate(): void {
    for (this.pos++; this.pos < this.text.length; this.pos++) {
      const char = this.text[this.pos];
      if (char === "\\") this.pos++;
      else if (char === "`") {
        this.pos++;
        return;
      }
    }
  }

  atEnd(): boolean {
    const rest = this.text.slice(this.pos).replace(/^[\s;]*/, "");
    return rest === "";
  }
}

// `text` runs from "tailwind.config" to the end of its script element.
export function readTailwindConfig(text: string): { [key: string]: ConfigValue } | null {
  const assignment = /^\s*tailwind\.config\s*=/i.exec(text);
  if (!assignment) return null;
  try {
    const reader = new LiteralReader(text.slice(assignment[0].length));
    const value = reader.value("");
    if (value === DROPPED || value === null || typeof value !== "object" || Array.isArray(value)) return null;
    if (!reader.atEnd()) console.warn("[tailwind config] ignored what follows the configuration object");
    return value;
  } catch (error) {
    console.warn("[tailwind config] could not be read:", error);
    return null;
  }
}
