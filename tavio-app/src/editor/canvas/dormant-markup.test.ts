// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { markupOf } from "./dormant-markup";
import { parseForCanvas } from "./inert-markup";

// A part of the page not woken is saved as the markup of its parsed nodes.
describe("markupOf", () => {
  test.each([
    ["elements, attributes and white space between them", `<section id="a" class="x y">\n  <h2>T</h2>\n  <p data-n="1">p</p>\n</section>\n`],
    ["entities, a no-break space and marks that must stay escaped", `<p>a &amp; b&nbsp;c &lt;d&gt; "e" 'f'</p>`],
    ["comments, void elements and empty attributes", `<!-- kept --><div><br><img src="x.png" alt=""><input disabled=""></div>`],
    ["text of its own beside elements", `one <b>two</b> three`],
    ["white space and a comment before the first element", `\n  <!-- first --><main>m</main>\n`],
  ])("%s come back as written", (_, html) => {
    expect(markupOf(Array.from(parseForCanvas(html).childNodes))).toBe(html);
  });
});
