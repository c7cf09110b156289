import { useCallback, useEffect, useRef, useState } from "react";
import { CircleCheckBig, Download, LoaderCircle, TriangleAlert, X } from "lucide-react";
import { checkForUpdate } from "../bridge/updates";
import { Button } from "../ui/Button";
import { isOffer, meansNoUpdate, updateFailureText, upToDateText } from "./update-texts";

// How long the banner says that there is nothing newer before it closes.
const upToDateShownMs = 4_000;

interface Offer {
  version: string;
  notes?: string;
}

export function UpdateBanner({ onDismiss }: { onDismiss: () => void }) {
  const [offer, setOffer] = useState<Offer | null>(null);
  const [checking, setChecking] = useState(true);
  const [downloading, setDownloading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [downloaded, setDownloaded] = useState(false);
  const [upToDate, setUpToDate] = useState(false);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  // The banner does not trust the check that raised it: it asks again.
  const check = useCallback(async () => {
    setChecking(true);
    setError(null);
    try {
      const result = await checkForUpdate();
      if (result.available && isOffer(result)) setOffer({ version: result.version, notes: result.notes });
      else dismiss.current();
    } catch (failure) {
      const text = updateFailureText(failure);
      if (meansNoUpdate(text)) dismiss.current();
      else setError(text);
    } finally {
      setChecking(false);
    }
  }, []);

  useEffect(() => {
    void check();
  }, [check]);

  useEffect(() => {
    if (!upToDate) return;
    const timer = window.setTimeout(() => dismiss.current(), upToDateShownMs);
    return () => window.clearTimeout(timer);
  }, [upToDate]);

  const updateNow = async () => {
    setDownloading(true);
    setError(null);
    try {
      const fresh = await checkForUpdate();
      if (!fresh.available) {
        // The offer was withdrawn: say so and close instead of spinning for ever.
        setUpToDate(true);
        return;
      }
      await fresh.download();
      setDownloaded(true);
    } catch (failure) {
      setError(typeof failure === "string" ? failure : "Failed to install update");
    } finally {
      setDownloading(false);
    }
  };

  const close = (
    <Button variant="ghost" size="icon" title="Close" onClick={() => dismiss.current()}>
      <X className="h-4 w-4" />
    </Button>
  );

  let content;
  if (downloaded) {
    content = (
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-3">
          <CircleCheckBig className="h-5 w-5 text-success" />
          <div>
            <p className="font-medium text-text-primary">Update downloaded successfully</p>
            <p className="text-sm text-text-secondary">The app will restart to complete the installation</p>
          </div>
        </div>
        {close}
      </div>
    );
  } else if (upToDate) {
    content = (
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-3">
          <CircleCheckBig className="h-5 w-5 text-success" />
          <p className="font-medium text-text-primary">{upToDateText}</p>
        </div>
        {close}
      </div>
    );
  } else if (checking) {
    content = (
      <div className="flex items-center gap-3">
        <LoaderCircle className="h-5 w-5 animate-spin text-accent" />
        <p className="text-sm text-text-secondary">Checking for updates...</p>
      </div>
    );
  } else if (error !== null) {
    content = (
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-3">
          <TriangleAlert className="h-5 w-5 text-warning" />
          <div className="max-w-2xl">
            <p className="font-medium text-text-primary">Update check failed</p>
            <p className="text-sm text-text-secondary">{error}</p>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <Button variant="outline" size="sm" onClick={() => void check()}>
            Retry
          </Button>
          {close}
        </div>
      </div>
    );
  } else if (offer) {
    content = (
      <div className="flex items-start justify-between gap-4">
        <div className="flex flex-1 items-start gap-3">
          <Download className="mt-0.5 h-5 w-5 text-accent" />
          <div>
            <p className="font-medium text-text-primary">Update available — version {offer.version}</p>
            {offer.notes && <p className="mt-1 max-w-2xl text-sm text-text-secondary">{offer.notes}</p>}
          </div>
        </div>
        <div className="flex items-center gap-2">
          <Button size="sm" onClick={updateNow} disabled={downloading}>
            {downloading ? <LoaderCircle className="mr-2 h-4 w-4 animate-spin" /> : <Download className="mr-2 h-4 w-4" />}
            {downloading ? "Downloading..." : "Update Now"}
          </Button>
          {close}
        </div>
      </div>
    );
  } else {
    return null;
  }

  return (
    <div role="region" aria-label="Update" className="border-b border-shadow-dark/20 bg-surface-raised px-6 py-4">
      <div className="mx-auto max-w-7xl">{content}</div>
    </div>
  );
}
