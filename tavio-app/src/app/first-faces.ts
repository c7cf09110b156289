// The faces of the first view's text, the sign-in card's and the Dashboard's
// alike: loaded before that view is drawn, its first frame is in them, not
// in fallback faces that are swapped for them and laid out again a moment
// later. A face that fails to load leaves its fallback, as it would anyway.
const firstViewFaces = ['1em "DM Sans"', '600 1em "Cormorant Garamond"'];

export function loadFirstViewFaces(): Promise<void> {
  return Promise.all(firstViewFaces.map((face) => document.fonts.load(face))).then(
    () => undefined,
    () => undefined,
  );
}
