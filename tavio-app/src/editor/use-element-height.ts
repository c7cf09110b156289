import { useLayoutEffect, useState, type RefObject } from "react";

// The element's height, followed as it changes, while `measuring` holds.
export function useElementHeight(ref: RefObject<HTMLElement | null>, measuring: boolean): number {
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!measuring || !element) return;
    const measure = () => setHeight(element.offsetHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, measuring]);
  return height;
}
