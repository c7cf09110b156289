#!/usr/bin/env node
// The Tailwind styles of a page's classes, compiled as the editor's canvas
// compiles them: the whole of tailwindcss/index.css, built for the classes
// the page uses. The class names are the arguments; the CSS goes to
// standard output. The local service runs it for the pages it serves to
// visitors.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { compile } from "tailwindcss";

const require = createRequire(import.meta.url);
const compiler = await compile(await readFile(require.resolve("tailwindcss/index.css"), "utf8"));
process.stdout.write(compiler.build(process.argv.slice(2)));
