// @vitest-environment jsdom
import grapesjs, { type Component } from "grapesjs";
import { afterAll, describe, expect, test } from "vitest";
import { drawnShape, notePageOrder, writeInPageOrder } from "./page-attribute-order";

const editor = grapesjs.init({ headless: true, storageManager: false });
writeInPageOrder(editor);
afterAll(() => editor.destroy());

// A component the library makes of the page's element, as a wake makes it.
function woken(html: string): { element: Element; component: Component } {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  const [component] = editor.getWrapper()!.components(html) as unknown as Component[];
  return { element: holder.firstElementChild!, component };
}

describe("an element woken from the page", () => {
  test.each([
    ["a class before the page's other attributes", `<p id="a" class="lead" data-source-file="index.md">Hello</p>`],
    ["the items of a list woken with it", `<ul class="pl-8" id="list"><li class="item" data-n="1">One</li><li class="item" data-n="2">Two</li></ul>`],
    ["a link's attributes after its class", `<a class="x" title="t" href="/a">link</a>`],
  ])("writes %s in the page's order", (_, html) => {
    const { element, component } = woken(html);
    notePageOrder(component, drawnShape(element, true));
    expect(component.toHTML()).toBe(html);
  });

  test("writes the page's own attributes in their order, and one given since after them", () => {
    const { element, component } = woken(`<p class="lead" data-n="1">Hello</p>`);
    notePageOrder(component, drawnShape(element, true));
    component.addAttributes({ title: "new" });
    expect(component.toHTML()).toBe(`<p class="lead" data-n="1" title="new">Hello</p>`);
  });
});
