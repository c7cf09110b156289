import { expect, test } from "vitest";
import { filterLinkSuggestions } from "./link-suggestions";

const options = [
  { value: "/", label: "Home" },
  { value: "/about", label: "/about" },
  { value: "/About-us", label: "/About-us" },
  { value: "/blog/about", label: "/blog/about" },
];

test.each([
  ["", ["/", "/about", "/About-us", "/blog/about"]],
  ["  ", ["/", "/about", "/About-us", "/blog/about"]],
  ["about", ["/about", "/About-us"]],
  ["/ABOUT", ["/about", "/About-us"]],
  ["blog", ["/blog/about"]],
  ["zzz", []],
])("%j suggests %j", (text, values) => {
  expect(filterLinkSuggestions(text, options).map((o) => o.value)).toEqual(values);
});
