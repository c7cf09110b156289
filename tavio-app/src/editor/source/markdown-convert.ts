// Two small converters between a chunk's Markdown and its element's HTML.
// They are fixed chains of text substitutions, not parsers: each step sees
// what the earlier ones produced, so the order of the steps is the behaviour.

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#039;");
}

// Decodes the entities that stand for plain characters in Markdown; "&amp;",
// "&lt;" and "&gt;" stay as they are: decoded, text of the page would be
// read as markup where the Markdown is rendered.
export function decodeEntities(text: string): string {
  return text
    .replace(/&nbsp;/g, " ")
    .replace(/&quot;/g, '"')
    .replace(/&#039;/g, "'")
    .replace(/&#x27;/g, "'")
    .replace(/&#39;/g, "'");
}

// Characters of page text that Markdown reads as links or escapes, as
// entities: the renderer shows them as the same text.
const markdownSafe = (text: string) => text.replace(/\\/g, "&#92;").replace(/\[/g, "&#91;").replace(/\]/g, "&#93;");

// The text between the tags of `html` made safe; an attribute value that
// holds ">" (browsers write it escaped) only makes more of it count as text.
const escapeTextParts = (html: string) =>
  html
    .split(/(<[^>]*>)/)
    .map((part, index) => (index % 2 === 0 ? markdownSafe(part) : part))
    .join("");

// An attribute's value as a browser writes it, read back.
const attributeValue = (written: string) =>
  written
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&nbsp;/g, "\u00a0")
    .replace(/&amp;/g, "&");

// An address as a Markdown link destination that means just that address:
// nothing in it ends the link early or is read as another character.
const destination = (address: string) =>
  address
    .replace(/[\u0000-\u0020()<>\\\[\]]/g, (character) => "%" + character.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0"))
    .replace(/&/g, "&amp;");

// Following a link only goes to another page or a mail: http, https, mailto
// or a relative address. Browsers drop white space and controls before they
// read a scheme.
function followable(address: string): boolean {
  const scheme = /^([^/?#]*?):/.exec(address.replace(/[\u0000-\u0020]/g, ""))?.[1];
  return scheme === undefined || ["http", "https", "mailto"].includes(scheme.toLowerCase());
}

const BLOCK_STARTS = ["<h", "<p", "<ul", "<ol", "<li", "<pre", "<blockquote", "<hr", "<div", "<table"];

function wrapLists(text: string): string {
  const out: string[] = [];
  let bulletOpen = false;
  let numberOpen = false;
  const closeOpen = () => {
    if (bulletOpen) out.push("</ul>");
    if (numberOpen) out.push("</ol>");
    bulletOpen = false;
    numberOpen = false;
  };
  for (const line of text.split("\n")) {
    const bullet = /^[-*] (.+)$/.exec(line);
    const numbered = bullet ? null : /^\d+\. (.+)$/.exec(line);
    if (bullet) {
      if (!bulletOpen) {
        if (numberOpen) out.push("</ol>");
        numberOpen = false;
        out.push("<ul>");
        bulletOpen = true;
      }
      out.push(`<li>${bullet[1]}</li>`);
    } else if (numbered) {
      if (!numberOpen) {
        if (bulletOpen) out.push("</ul>");
        bulletOpen = false;
        out.push("<ol>");
        numberOpen = true;
      }
      out.push(`<li>${numbered[1]}</li>`);
    } else {
      closeOpen();
      out.push(line);
    }
  }
  closeOpen();
  return out.join("\n");
}

function wrapParagraphs(text: string): string {
  return text
    .split(/\n{2,}/)
    .map((block) => block.trim())
    .filter((block) => block.length > 0)
    .map((block) =>
      BLOCK_STARTS.some((start) => block.startsWith(start)) ? block : `<p>${block.replace(/\n/g, "<br>\n")}</p>`,
    )
    .join("\n\n");
}

export function markdownToHtml(markdown: string): string {
  if (markdown.trim() === "") return "";
  let html = markdown.replace(/\r\n/g, "\n");
  html = html.replace(
    /```(\w*)\n([\s\S]*?)```/g,
    (_m, lang: string, code: string) => `<pre><code class="language-${lang || "text"}">${escapeHtml(code.trim())}</code></pre>`,
  );
  html = html.replace(/`([^`]+)`/g, (_m, code: string) => `<code>${escapeHtml(code)}</code>`);
  for (let level = 6; level >= 1; level--) {
    html = html.replace(new RegExp(`^${"#".repeat(level)} (.+)$`, "gm"), `<h${level}>$1</h${level}>`);
  }
  html = html.replace(/^> (.+)$/gm, "<blockquote>$1</blockquote>").replace(/<\/blockquote>\n<blockquote>/g, "\n");
  html = html.replace(/!\[([^\]]*)\]\(([^)]+)\)/g, '<img src="$2" alt="$1">');
  html = html.replace(/\[([^\]]+)\]\(([^)]+)\)/g, '<a href="$2">$1</a>');
  html = html.replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>").replace(/__([^_]+)__/g, "<strong>$1</strong>");
  html = html.replace(/\*([^*]+)\*/g, "<em>$1</em>").replace(/_([^_]+)_/g, "<em>$1</em>");
  html = html.replace(/^---+$/gm, "<hr>").replace(/^\*\*\*+$/gm, "<hr>");
  html = wrapLists(html);
  html = wrapParagraphs(html);
  return html.trim();
}

const SECTIONING_TAG = /<\/?(?:div|section|article|aside|header|footer|main|nav)\b[^>]*>/gi;

export function htmlToMarkdown(html: string): string {
  if (html.trim() === "") return "";
  let md = escapeTextParts(html.replace(/\r\n/g, "\n"));
  md = md.replace(/<script[^>]*>[\s\S]*?<\/script>/gi, "").replace(/<style[^>]*>[\s\S]*?<\/style>/gi, "");
  for (let level = 1; level <= 6; level++) {
    md = md.replace(new RegExp(`<h${level}[^>]*>([\\s\\S]*?)<\\/h${level}>`, "gi"), `\n${"#".repeat(level)} $1\n`);
  }
  const fence = (_m: string, code: string) => "\n```\n" + code + "\n```\n";
  md = md
    .replace(/<pre[^>]*><code[^>]*>([\s\S]*?)<\/code><\/pre>/gi, fence)
    .replace(/<pre[^>]*>([\s\S]*?)<\/pre>/gi, fence)
    .replace(/<code[^>]*>([\s\S]*?)<\/code>/gi, (_m, code: string) => "`" + code + "`");
  md = md.replace(
    /<blockquote[^>]*>([\s\S]*?)<\/blockquote>/gi,
    (_m, inner: string) =>
      inner
        .split("\n")
        .map((line) => "> " + line.trim())
        .join("\n") + "\n",
  );
  md = md.replace(
    /<ul[^>]*>([\s\S]*?)<\/ul>/gi,
    (_m, items: string) => items.replace(/<li[^>]*>([\s\S]*?)<\/li>/gi, (_i, item: string) => `- ${item}\n`) + "\n",
  );
  md = md.replace(/<ol[^>]*>([\s\S]*?)<\/ol>/gi, (_m, items: string) => {
    let number = 0;
    return items.replace(/<li[^>]*>([\s\S]*?)<\/li>/gi, (_i, item: string) => `${++number}. ${item.trim()}\n`) + "\n";
  });
  md = md.replace(/<strong[^>]*>([\s\S]*?)<\/strong>/gi, "**$1**").replace(/<b[^>]*>([\s\S]*?)<\/b>/gi, "**$1**");
  md = md.replace(/<em[^>]*>([\s\S]*?)<\/em>/gi, "*$1*").replace(/<i[^>]*>([\s\S]*?)<\/i>/gi, "*$1*");
  // Only the attributes of these names: the canvas renames one that would run.
  md = md.replace(/<a[^>]*\shref="([^"]*)"[^>]*>([\s\S]*?)<\/a>/gi, (_m, href: string, text: string) => {
    const address = attributeValue(href);
    return followable(address) ? `[${text}](${destination(address)})` : text;
  });
  const image = (src: string, alt: string) => `![${markdownSafe(escapeHtml(attributeValue(alt)))}](${destination(attributeValue(src))})`;
  md = md
    .replace(/<img[^>]*\ssrc="([^"]*)"[^>]*\salt="([^"]*)"[^>]*\/?>/gi, (_m, src: string, alt: string) => image(src, alt))
    .replace(/<img[^>]*\salt="([^"]*)"[^>]*\ssrc="([^"]*)"[^>]*\/?>/gi, (_m, alt: string, src: string) => image(src, alt))
    .replace(/<img[^>]*\ssrc="([^"]*)"[^>]*\/?>/gi, (_m, src: string) => image(src, ""));
  md = md.replace(/<hr[^>]*\/?>/gi, "\n---\n").replace(/<br[^>]*\/?>/gi, "\n");
  md = md.replace(/<p[^>]*>([\s\S]*?)<\/p>/gi, "\n$1\n");
  md = md.replace(SECTIONING_TAG, "\n");
  md = md.replace(/<[^>]+>/g, "");
  md = decodeEntities(md);
  md = md.replace(/\n{3,}/g, "\n\n");
  return md.trim();
}
