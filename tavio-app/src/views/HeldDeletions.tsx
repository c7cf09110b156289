import { useState } from "react";
import { LoaderCircle, TriangleAlert } from "lucide-react";
import { confirmHeldDeletions } from "../bridge/commands";
import { useAction } from "../bridge/use-action";
import { Button } from "../ui/Button";

interface HeldDeletionsProps {
  text: string;
  keys: string[];
  onConfirmed: (deleted: number) => void;
  onFailed: (failure: unknown) => void;
}

// The hold beside the sync status, with its one control: the list of the
// files held, and the confirmation of exactly the files listed.
export function HeldDeletions({ text, keys, onConfirmed, onFailed }: HeldDeletionsProps) {
  const [listed, setListed] = useState<string[] | null>(null);
  const [confirm, confirming] = useAction(async (shown: string[]) => {
    const deleted = await confirmHeldDeletions(shown);
    setListed(null);
    onConfirmed(deleted);
  }, onFailed);

  return (
    <div className="space-y-3 text-sm">
      <div className="flex items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-3">
          <TriangleAlert className="h-4 w-4 shrink-0 text-warning" />
          <span className="text-text-secondary">{text}</span>
        </div>
        <Button variant="raised" size="sm" onClick={() => setListed(listed ? null : [...keys])}>
          {listed ? "Keep Them" : "Review Deletions"}
        </Button>
      </div>
      {listed && (
        <div className="space-y-3">
          <ul aria-label="Held deletions" className="inset-sm max-h-48 overflow-y-auto px-3 py-2 font-mono text-xs">
            {listed.map((key) => (
              <li key={key}>/{key}</li>
            ))}
          </ul>
          <Button variant="destructive" size="sm" onClick={() => void confirm(listed)} disabled={confirming}>
            {confirming && <LoaderCircle className="mr-2 h-4 w-4 animate-spin" />}
            {`Delete ${listed.length} file${listed.length === 1 ? "" : "s"} from the service`}
          </Button>
        </div>
      )}
    </div>
  );
}
