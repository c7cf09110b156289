import { describe, expect, test } from "vitest";
import { leanDefinitions, type Definition } from "./lean-definitions";

const textNode = (content: string): Definition => ({ type: "textnode", content });

describe("leanDefinitions", () => {
  test.each<[string, Definition, Definition]>([
    [
      "a text element keeps its only text as content, escaped as the page writes it",
      { type: "text", components: textNode("a < b & c > d") },
      { type: "text", traits: [], toolbar: [], content: "a &lt; b &amp; c &gt; d" },
    ],
    [
      "a link keeps its text model: only plain text elements give it up",
      { type: "link", components: textNode("Home") },
      { type: "link", traits: [], toolbar: [], components: { type: "textnode", traits: [], toolbar: [], content: "Home" } },
    ],
    [
      "text beside an element stays a model of its own",
      { type: "text", components: [textNode("one "), { type: "", tagName: "b" } as Definition] },
      { type: "text", traits: [], toolbar: [], components: [{ type: "textnode", traits: [], toolbar: [], content: "one " }, { type: "", tagName: "b", traits: [], toolbar: [] } as Definition] },
    ],
    [
      "text elements deep inside other elements are reached",
      { components: [{ components: { type: "text", components: textNode("deep") } }] },
      { traits: [], toolbar: [], components: [{ traits: [], toolbar: [], components: { type: "text", traits: [], toolbar: [], content: "deep" } }] },
    ],
  ])("%s", (_, input, expected) => {
    leanDefinitions(input);
    expect(input).toEqual(expected);
  });
});
