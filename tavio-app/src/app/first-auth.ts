import { checkAuth, type UserInfo } from "../bridge/commands";

// The sign-in check's answer: the user, or null when signed out. A failed
// check is logged and counts as signed out.
export type AuthAnswer = { user: UserInfo | null };

declare global {
  interface Window {
    __TAVIO_FIRST_AUTH__?: Promise<UserInfo | null>;
  }
}

// The check index.html sent as the document started, taken off the window
// before any frame exists, as the bridge is; it answers the first start only.
let sentEarly = window.__TAVIO_FIRST_AUTH__;
Reflect.deleteProperty(window, "__TAVIO_FIRST_AUTH__");

export function startAuthCheck(): Promise<AuthAnswer> {
  const asked = sentEarly ?? checkAuth();
  sentEarly = undefined;
  return asked.then(
    (user) => ({ user }),
    (failure) => {
      console.error("Auth check failed:", failure);
      return { user: null };
    },
  );
}

// How long the first render waits for the answer. Sent as the document
// starts, it is mostly there before this code runs; one that takes longer
// (the user's id asked of the service) is still waited for a while: a
// loading screen drawn meanwhile would hold the thread with its style,
// layout and paint, the answer would wait behind them, and the view it calls
// for would be a second render. Past this wait the loading screen is drawn
// until the answer comes.
const firstViewWaitMs = 250;

// The answer if it came within the wait, else null.
export function answerInTime(answer: Promise<AuthAnswer>): Promise<AuthAnswer | null> {
  return Promise.race([answer, new Promise<null>((resolve) => setTimeout(() => resolve(null), firstViewWaitMs))]);
}
