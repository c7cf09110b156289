import { expect, test } from "vitest";
import { mergeChildProps } from "./merge-child-props";

test("class lists join with the control's first, so the child's utility wins", () => {
  expect(mergeChildProps({ className: "h-10 px-5 rounded-full" }, { className: "px-2 underline" }).className).toBe(
    "h-10 rounded-full px-2 underline",
  );
});

test("styles merge with the child's values winning", () => {
  expect(mergeChildProps({ style: { color: "red", margin: 1 } }, { style: { color: "blue" } }).style).toEqual({
    color: "blue",
    margin: 1,
  });
});

test("both click handlers run, the child's first", () => {
  const order: string[] = [];
  const merged = mergeChildProps({ onClick: () => order.push("control") }, { onClick: () => order.push("child") });
  (merged.onClick as () => void)();
  expect(order).toEqual(["child", "control"]);
});

test.each([
  ["the child's address and target stay", { disabled: true }, { href: "https://a.example", target: "_blank" }, { disabled: true, href: "https://a.example", target: "_blank" }],
  ["the child's value wins for any other property", { title: "control", id: "x" }, { title: "child" }, { title: "child", id: "x" }],
  ["an absent child value keeps the control's", { title: "control" }, { title: undefined }, { title: "control" }],
])("%s", (_, own, child, merged) => {
  expect(mergeChildProps(own, child)).toEqual(merged);
});
