import { useEffect, useRef } from "react";
import { Terminal, Trash2 } from "lucide-react";
import { Button } from "../ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../ui/Card";
import type { LogEntry } from "./dashboard-format";

const levelColours = { info: "text-success", warn: "text-warning", error: "text-destructive", debug: "text-text-muted" };

export function DebugLogPanel({ logs, onClear }: { logs: LogEntry[]; onClear: () => void }) {
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
  }, [logs]);

  return (
    <Card>
      <CardHeader className="flex-row items-center justify-between space-y-0">
        <CardTitle className="flex items-center gap-2 text-base">
          <Terminal className="h-4 w-4" />
          Debug Logs
        </CardTitle>
        <Button variant="ghost" size="icon" title="Clear logs" onClick={onClear}>
          <Trash2 className="h-4 w-4" />
        </Button>
      </CardHeader>
      <CardContent>
        <div className="inset-sm h-48 overflow-y-auto p-3 font-mono text-xs">
          {logs.length === 0 ? (
            <p className="text-text-muted">No logs yet...</p>
          ) : (
            logs.map((entry, index) => (
              <div key={index} className="whitespace-pre-wrap">
                <span className="text-text-muted">{entry.timestamp.toLocaleTimeString()}</span>{" "}
                <span className={levelColours[entry.level]}>[{entry.level.toUpperCase()}]</span>{" "}
                <span className="text-text-primary">{entry.message}</span>
              </div>
            ))
          )}
          <div ref={end} />
        </div>
      </CardContent>
    </Card>
  );
}
