import { createContext, useContext } from "react";

// Where a view hands a command's failure, so that the app can end a sign-in
// that the service no longer accepts. Outside a provider failures go nowhere.
const FailureReport = createContext<(failure: unknown) => void>(() => {});

export const FailureReportProvider = FailureReport.Provider;

export function useReportFailure(): (failure: unknown) => void {
  return useContext(FailureReport);
}
