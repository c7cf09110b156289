// @vitest-environment jsdom
import { expect, test } from "vitest";
import { markupOf } from "./dormant-markup";
import { parseForCanvas } from "./inert-markup";
import { eachClassAndId } from "./markup-names";

// The names read from the written markup are those its elements hold.
test.each([
  ["names and ids of nested elements", `<section id="s" class="a  b"><h2 class="t">T</h2><p id="p">x</p></section>`],
  ["escaped values", `<p class="a&amp;b c&quot;d e&nbsp;f" id="i&lt;j">x</p>`],
  ["a tag written in another attribute's value", `<p title='<i class="no" id="no">' class="yes">x</p>`],
  ["text that reads like a tag", `<p class="k">&lt;b class="no"&gt; class="no"</p>`],
  ["attributes with odd names", `<p a"b="1" =c="2" class="odd" id="o">x</p><a<b class="lt">y</a<b>`],
  ["void elements and empty values", `<div><br class="br"><img id="" class="" alt=""><input class="in"></div>`],
])("%s", (_, html) => {
  const nodes = Array.from(parseForCanvas(html).childNodes);
  const held: string[] = [];
  for (const node of nodes) {
    if (!(node instanceof Element)) continue;
    for (const element of [node, ...node.querySelectorAll("*")]) {
      for (const attribute of ["class", "id"] as const) {
        const value = element.getAttribute(attribute);
        if (value !== null) held.push(`${attribute}=${value}`);
      }
    }
  }
  const read: string[] = [];
  eachClassAndId(markupOf(nodes), (attribute, value) => read.push(`${attribute}=${value}`));
  expect(read.sort()).toEqual(held.sort());
});
