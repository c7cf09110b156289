import { CircleAlert, CircleCheckBig } from "lucide-react";

// The error and notice strips of a form; a placeholder keeps a strip's room
// without being seen or read out.
export function Banner({ kind, text, placeholder }: { kind: "error" | "notice"; text: string; placeholder?: boolean }) {
  const error = kind === "error";
  const Icon = error ? CircleAlert : CircleCheckBig;
  return (
    <div
      role={placeholder ? undefined : error ? "alert" : "status"}
      aria-hidden={placeholder}
      className={`flex items-center gap-2 rounded-[10px] p-3 text-sm ${error ? "bg-destructive/10 text-destructive" : "bg-success/10 text-success"} ${placeholder ? "invisible" : ""}`}
    >
      <Icon className="h-4 w-4 shrink-0" />
      <span>{text}</span>
    </div>
  );
}
