import { checkAuth, type UserInfo } from "../bridge/commands";

// The sign-in check's answer: the user, or null when signed out. A failed
// check is logged and counts as signed out.
export type AuthAnswer = { user: UserInfo | null };

export function startAuthCheck(): Promise<AuthAnswer> {
  return checkAuth().then(
    (user) => ({ user }),
    (failure) => {
      console.error("Auth check failed:", failure);
      return { user: null };
    },
  );
}

// How long the first render waits for the answer. While the page's thread is
// free the answer takes a few milliseconds; a loading screen drawn meanwhile
// would hold the thread with its style, layout and paint, the answer would
// wait behind them, and the view it calls for would be a second render. Past
// this wait the loading screen is drawn until the answer comes.
const firstViewWaitMs = 250;

// The answer if it came within the wait, else null.
export function answerInTime(answer: Promise<AuthAnswer>): Promise<AuthAnswer | null> {
  return Promise.race([answer, new Promise<null>((resolve) => setTimeout(() => resolve(null), firstViewWaitMs))]);
}
