import { useState, type FormEvent, type ReactNode } from "react";
import { CircleAlert, LoaderCircle, Lock, Mail } from "lucide-react";
import { errorText } from "../bridge/bridge";
import { login, signup } from "../bridge/commands";
import { Button } from "../ui/Button";
import { Card, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from "../ui/Card";
import { Input } from "../ui/Input";
import { Label } from "../ui/Label";
import { Logo } from "../ui/Logo";
import { useTheme } from "../theme/ThemeProvider";
import { formProblem, signInMessage, type AuthMode } from "./auth-form";

const texts = {
  login: {
    title: "Welcome back",
    description: "Sign in to your Tavio account to continue",
    submit: "Sign In",
    question: "Don't have an account?",
    switchTo: "Sign up",
  },
  signup: {
    title: "Create an account",
    description: "Enter your details to get started with Tavio",
    submit: "Create Account",
    question: "Already have an account?",
    switchTo: "Sign in",
  },
};

interface FieldProps {
  id: string;
  label: string;
  type: string;
  placeholder: string;
  icon: ReactNode;
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
}

function Field({ id, label, type, placeholder, icon, value, disabled, onChange }: FieldProps) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <div className="relative">
        <span className="pointer-events-none absolute top-3 left-4 text-text-muted">{icon}</span>
        <Input
          id={id}
          type={type}
          placeholder={placeholder}
          value={value}
          required
          disabled={disabled}
          onChange={(event) => onChange(event.target.value)}
          className="pl-11"
        />
      </div>
    </div>
  );
}

// Full-strength white glows turn into glaring blobs on the dark surface, so the dark look keeps only a trace of them.
const highlights = {
  light:
    "radial-gradient(circle at 15% 20%, rgba(255,255,255,0.6), transparent 25%), radial-gradient(circle at 85% 80%, rgba(255,255,255,0.4), transparent 25%)",
  dark: "radial-gradient(circle at 15% 20%, rgba(255,255,255,0.04), transparent 25%), radial-gradient(circle at 85% 80%, rgba(255,255,255,0.03), transparent 25%)",
};

export function AuthView({ onAuthenticated }: { onAuthenticated: (email: string) => void }) {
  const { resolvedTheme } = useTheme();
  const [mode, setMode] = useState<AuthMode>("login");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const text = texts[mode];

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = formProblem(mode, password, confirmation);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    try {
      const user = await (mode === "login" ? login(email, password) : signup(email, password));
      onAuthenticated(user.email);
    } catch (failure) {
      setError(signInMessage(errorText(failure)));
    } finally {
      setBusy(false);
    }
  };

  const switchMode = () => {
    setMode(mode === "login" ? "signup" : "login");
    setError(null);
    setConfirmation("");
  };

  const icon = (Icon: typeof Mail) => <Icon className="h-4 w-4" />;

  return (
    <div className="titlebar-drag-region relative flex min-h-screen items-center justify-center bg-surface p-4">
      <div className="pointer-events-none absolute inset-0" style={{ background: highlights[resolvedTheme] }} />
      <Card className="titlebar-no-drag relative w-full max-w-md">
        <CardHeader className="items-center text-center">
          <Logo className="mx-auto mb-4" />
          <CardTitle className="text-center text-2xl">{text.title}</CardTitle>
          <CardDescription className="text-center">{text.description}</CardDescription>
        </CardHeader>
        <form onSubmit={submit}>
          <CardContent className="space-y-4">
            {error && (
              <div role="alert" className="flex items-center gap-2 rounded-[10px] bg-destructive/10 p-3 text-sm text-destructive">
                <CircleAlert className="h-4 w-4 shrink-0" />
                <span>{error}</span>
              </div>
            )}
            <Field id="email" label="Email" type="email" placeholder="you@example.com" icon={icon(Mail)} value={email} disabled={busy} onChange={setEmail} />
            <Field id="password" label="Password" type="password" placeholder="Enter your password" icon={icon(Lock)} value={password} disabled={busy} onChange={setPassword} />
            {mode === "signup" && (
              <Field id="confirmPassword" label="Confirm Password" type="password" placeholder="Confirm your password" icon={icon(Lock)} value={confirmation} disabled={busy} onChange={setConfirmation} />
            )}
          </CardContent>
          <CardFooter className="flex-col gap-4">
            <Button className="w-full" disabled={busy}>
              {busy && <LoaderCircle className="mr-2 h-4 w-4 animate-spin" />}
              {text.submit}
            </Button>
            <p className="text-center text-sm text-text-muted">
              {text.question}{" "}
              <button
                type="button"
                onClick={switchMode}
                disabled={busy}
                className="titlebar-no-drag font-medium text-accent hover:text-accent-light"
              >
                {text.switchTo}
              </button>
            </p>
          </CardFooter>
        </form>
      </Card>
    </div>
  );
}
