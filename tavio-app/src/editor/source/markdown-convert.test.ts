import { describe, expect, test } from "vitest";
import { decodeEntities, escapeHtml, htmlToMarkdown, markdownToHtml } from "./markdown-convert";

describe("markdownToHtml", () => {
  test.each([
    ["blank text", "  \n \n\t", ""],
    ["heading, blank line, emphasis and strong", "# Title\n\n*one* **two**", "<h1>Title</h1>\n\n<p><em>one</em> <strong>two</strong></p>"],
    ["bullets then a numbered line", "- a\n- b\n1. c", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>"],
    ["two lines form one paragraph", "first\nsecond", "<p>first<br>\nsecond</p>"],
    ["fenced code is escaped", "```js\nif (a < b) {}\n```", '<pre><code class="language-js">if (a &lt; b) {}</code></pre>'],
    ["fence without language", "```\nx\n```", '<pre><code class="language-text">x</code></pre>'],
    ["underscores inside a name", "snake_case_name", "<p>snake<em>case</em>name</p>"],
    ["consecutive quote lines", "> one\n> two", "<blockquote>one\ntwo</blockquote>"],
    ["seven hashes make no heading", "####### x", "<p>####### x</p>"],
    ["image before link", "![alt](a.png) [t](u)", '<p><img src="a.png" alt="alt"> <a href="u">t</a></p>'],
    ["rule lines", "a\n\n---\n\n***", "<p>a</p>\n\n<hr>\n\n<hr>"],
    ["inline code escaped", "`<b>`", "<p><code>&lt;b&gt;</code></p>"],
    ["CRLF line ends", "## Hi\r\n\r\ntext", "<h2>Hi</h2>\n\n<p>text</p>"],
  ])("%s", (_name, markdown, html) => {
    expect(markdownToHtml(markdown)).toBe(html);
  });

  test("a fence holding a blank line: its second half is wrapped as a paragraph", () => {
    // The code group is escaped and trimmed first; the paragraph pass then
    // splits the element at the blank line.
    const html = markdownToHtml("```\nfirst\n\nsecond\n```");
    expect(html).toBe('<pre><code class="language-text">first\n\n<p>second</code></pre></p>');
  });
});

describe("htmlToMarkdown", () => {
  test.each([
    ["blank text", " \n ", ""],
    ["heading and paragraph with an entity, kept", '<h2 class="x">Hi</h2><p>A &amp; B</p>', "## Hi\n\nA &amp; B"],
    ["numbered list items trimmed", "<ol><li> one </li><li>two</li></ol>", "1. one\n2. two"],
    ["bulleted list", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"],
    ["img src first", '<img src="a.png" alt="A">', "![A](a.png)"],
    ["img alt first", '<img alt="A" src="a.png">', "![A](a.png)"],
    ["img without alt", '<img src="a.png">', "![](a.png)"],
    ["paragraphs in divs", "<div><p>A</p></div><div><p>B</p></div>", "A\n\nB"],
    ["script and style removed", "<script>x()</script><style>p{}</style><p>t</p>", "t"],
    ["strong, b, em, i", "<strong>s</strong> <b>b</b> <em>e</em> <i>i</i>", "**s** **b** *e* *i*"],
    ["link with double-quoted href", '<a class="c" href="/x">go</a>', "[go](/x)"],
    ["code block and inline code", "<pre><code>a</code></pre><code>b</code>", "```\na\n```\n`b`"],
    ["quote lines", "<blockquote>a\n b </blockquote>", "> a\n> b"],
    ["rule and break", "a<br>b<hr>c", "a\nb\n---\nc"],
    ["an escaped entity stays the text it was", "&amp;lt;", "&amp;lt;"],
    ["an img before an i element is swallowed", '<img src="p.png"> x <i>y</i>', "* x y*"],
  ])("%s", (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });
});

// Page text and links that must not become markup or a script address in the Markdown.
describe("htmlToMarkdown of hostile text and links", () => {
  test.each([
    ["markup written as text", "<p>&lt;img src=x onerror=alert(1)&gt; &amp;</p>", "&lt;img src=x onerror=alert(1)&gt; &amp;"],
    ["a link written as text", "<p>[x](javascript:alert(1)) \\[y]</p>", "&#91;x&#93;(javascript:alert(1)) &#92;&#91;y&#93;"],
    ["a link the canvas renamed", '<a data-tavio-inert-href="javascript:alert(1)">link</a>', "link"],
    ["a script address", '<a href=" JaVa\tScript:alert(1)">link</a>', "link"],
    ["a data address", '<a href="data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;">link</a>', "link"],
    ["another scheme", '<a href="file:///etc/passwd">link</a>', "link"],
    ["an address that would end the link early", '<a href="https://x.test/)[y](javascript:alert(1)">t</a>', "[t](https://x.test/%29%5By%5D%28javascript:alert%281%29)"],
    ["an address with an ampersand", '<a href="https://x.test/?a=1&amp;b=&quot;2&quot;">t</a>', '[t](https://x.test/?a=1&amp;b="2")'],
    ["mail and relative addresses", '<a href="mailto:a@b.test">m</a> <a href="../about#team">r</a>', "[m](mailto:a@b.test) [r](../about#team)"],
    ["an image the canvas renamed", '<img data-tavio-inert-src="javascript:alert(1)" alt="a">', ""],
    ["an image's text", '<img src="a b.png" alt="x](javascript:alert(1)) &lt;b&gt;">', "![x&#93;(javascript:alert(1)) &lt;b&gt;](a%20b.png)"],
  ])("%s", (_name, html, markdown) => {
    expect(htmlToMarkdown(html)).toBe(markdown);
  });
});

describe("escapeHtml and decodeEntities", () => {
  test("escaper covers the five characters, ampersand first", () => {
    expect(escapeHtml(`&<>"'`)).toBe("&amp;&lt;&gt;&quot;&#039;");
  });
  test.each([
    ["&nbsp;", " "],
    ["&#x27;&#39;&#039;", "'''"],
    ["&quot;&gt;&lt;&amp;", '"&gt;&lt;&amp;'],
  ])("decodes %s", (input, output) => {
    expect(decodeEntities(input)).toBe(output);
  });
});
