import { useState } from "react";

// A user's action that runs for a while: busy until it ends, and a failure
// goes to onFailure instead of escaping.
export function useAction<Args extends unknown[]>(
  run: (...args: Args) => Promise<unknown>,
  onFailure: (failure: unknown) => void,
): [act: (...args: Args) => Promise<void>, busy: boolean] {
  const [busy, setBusy] = useState(false);
  const act = async (...args: Args) => {
    setBusy(true);
    try {
      await run(...args);
    } catch (failure) {
      onFailure(failure);
    } finally {
      setBusy(false);
    }
  };
  return [act, busy];
}
