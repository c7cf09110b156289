import { CircleAlert, CircleCheckBig } from "lucide-react";

// The error and notice strips of a form.
export function Banner({ kind, text }: { kind: "error" | "notice"; text: string }) {
  const error = kind === "error";
  const Icon = error ? CircleAlert : CircleCheckBig;
  return (
    <div
      role={error ? "alert" : "status"}
      className={`flex items-center gap-2 rounded-[10px] p-3 text-sm ${error ? "bg-destructive/10 text-destructive" : "bg-success/10 text-success"}`}
    >
      <Icon className="h-4 w-4 shrink-0" />
      <span>{text}</span>
    </div>
  );
}
