import { useEffect, useState, type FormEvent } from "react";
import { ExternalLink, LoaderCircle } from "lucide-react";
import { DEFAULT_CNAME_TARGET, SITE_DOMAIN } from "../settings";
import { errorText } from "../bridge/bridge";
import { claimCustomDomain, claimSubdomain, getCustomDomain, getSubdomain, type CustomDomainInfo } from "../bridge/commands";
import { useReportFailure } from "../bridge/failure-report";
import { useAction } from "../bridge/use-action";
import { Button } from "../ui/Button";
import { Card, CardContent } from "../ui/Card";
import { Input } from "../ui/Input";
import { Banner } from "./Banner";
import {
  SAMPLE_HOST,
  customDomainProblem,
  isTakenText,
  normaliseCustomDomain,
  subdomainFieldText,
  subdomainProblem,
} from "./domain-rules";

function VisitButton({ href }: { href: string }) {
  return (
    <Button variant="raised" asChild>
      <a href={href} target="_blank" rel="noopener noreferrer">
        <ExternalLink className="mr-2 h-4 w-4" />
        Visit
      </a>
    </Button>
  );
}

// The room of a section's banner is kept while it is empty, so that a banner
// appearing does not move the form under the pointer.
function BannerSlot({ error, notice }: { error: string | null; notice: string | null }) {
  return (
    <div className="space-y-3">
      {error && <Banner kind="error" text={error} />}
      {notice && <Banner kind="notice" text={notice} />}
      {!error && !notice && <Banner kind="notice" text={"\u00a0"} placeholder />}
    </div>
  );
}

function SectionLabel({ children }: { children: string }) {
  return <p className="text-xs font-medium tracking-wider text-text-muted uppercase">{children}</p>;
}

export function DomainsView() {
  const [claimed, setClaimed] = useState<string | null>(null);
  const [subdomainField, setSubdomainField] = useState("");
  const [info, setInfo] = useState<CustomDomainInfo | null>(null);
  const [domainField, setDomainField] = useState("");
  const [loading, setLoading] = useState(true);
  const [subdomainError, setSubdomainError] = useState<string | null>(null);
  const [subdomainNotice, setSubdomainNotice] = useState<string | null>(null);
  const [domainError, setDomainError] = useState<string | null>(null);
  const [domainNotice, setDomainNotice] = useState<string | null>(null);
  const reportFailure = useReportFailure();

  useEffect(() => {
    Promise.all([getSubdomain(), getCustomDomain()])
      .then(([subdomain, custom]) => {
        setClaimed(subdomain);
        if (subdomain) setSubdomainField(subdomain);
        setInfo(custom);
        if (custom?.domain) setDomainField(custom.domain);
      })
      .catch((failure) => {
        console.error("Failed to fetch subdomain:", failure);
        reportFailure(failure);
      })
      .finally(() => setLoading(false));
  }, [reportFailure]);

  const [claimValue, claiming] = useAction(
    async (value: string) => {
      const result = await claimSubdomain(value);
      setClaimed(result.subdomain);
      setSubdomainNotice(`Successfully claimed ${result.subdomain}.${SITE_DOMAIN}`);
    },
    (failure) => {
      const text = errorText(failure);
      setSubdomainError(isTakenText(text) ? "This subdomain is already taken. Please try another." : text);
      reportFailure(failure);
    },
  );

  const [connectValue, connecting] = useAction(
    async (value: string) => {
      const result = await claimCustomDomain(value);
      setInfo(result);
      setDomainNotice(result.domain ? `Successfully connected ${result.domain}` : "Custom domain submitted");
    },
    (failure) => {
      const text = errorText(failure);
      setDomainError(isTakenText(text) ? "This domain is already taken. Please try another." : text);
      reportFailure(failure);
    },
  );

  const claim = async (event: FormEvent) => {
    event.preventDefault();
    setSubdomainError(null);
    setSubdomainNotice(null);
    const value = subdomainField.trim().toLowerCase();
    const problem = subdomainProblem(value);
    if (problem) {
      setSubdomainError(problem);
      return;
    }
    await claimValue(value);
  };

  const connect = async (event: FormEvent) => {
    event.preventDefault();
    setDomainError(null);
    setDomainNotice(null);
    const value = normaliseCustomDomain(domainField);
    const problem = customDomainProblem(value);
    if (problem) {
      setDomainError(problem);
      return;
    }
    await connectValue(value);
  };

  const spinner = <LoaderCircle className="mr-2 h-4 w-4 animate-spin" />;
  const cnameTarget = info?.cname_target || DEFAULT_CNAME_TARGET;

  return (
    <div className="mx-auto max-w-2xl space-y-6 p-8">
      <h1 className="font-display text-2xl font-medium">Domains</h1>
      {loading ? (
        <div className="flex justify-center py-12">
          <LoaderCircle className="h-8 w-8 animate-spin text-text-muted" />
        </div>
      ) : (
        <Card>
          <CardContent className="space-y-6 p-8">
            <div className="space-y-3">
              <BannerSlot error={subdomainError} notice={subdomainNotice} />
              <SectionLabel>Subdomain</SectionLabel>
              <form onSubmit={claim} className="flex items-center justify-end gap-2">
                <div className="flex flex-1 items-center">
                  <Input
                    id="subdomain"
                    placeholder="mysite"
                    value={subdomainField}
                    disabled={claiming}
                    onChange={(event) => {
                      setSubdomainField(subdomainFieldText(event.target.value));
                      setSubdomainError(null);
                      setSubdomainNotice(null);
                    }}
                    className="rounded-r-none text-right font-mono"
                  />
                  <span className="flex h-10 items-center rounded-r-[10px] border-l border-white/20 bg-surface-deep/60 px-3 font-mono text-sm text-text-tertiary">
                    .{SITE_DOMAIN}
                  </span>
                </div>
                {claimed && <VisitButton href={`https://${claimed}.${SITE_DOMAIN}`} />}
                <Button disabled={claiming || subdomainField.trim() === ""}>
                  {claiming && spinner}
                  {claimed ? "Change" : "Claim"}
                </Button>
              </form>
            </div>

            <div className="h-px bg-border" />

            <div className="space-y-3">
              <BannerSlot error={domainError} notice={domainNotice} />
              <SectionLabel>Custom domain</SectionLabel>
              <form onSubmit={connect} className="flex items-center gap-2">
                <Input
                  id="custom-domain"
                  placeholder={SAMPLE_HOST}
                  value={domainField}
                  disabled={connecting}
                  onChange={(event) => {
                    setDomainField(event.target.value.toLowerCase());
                    setDomainError(null);
                    setDomainNotice(null);
                  }}
                  className="flex-1 font-mono"
                />
                {info?.domain && <VisitButton href={info.url || `https://${info.domain}`} />}
                <Button disabled={connecting || domainField.trim() === ""}>
                  {connecting && spinner}
                  {info?.domain ? "Change" : "Connect"}
                </Button>
              </form>
              <p className="text-xs text-text-muted">
                Point your domain's CNAME to <span className="font-mono">{cnameTarget}</span>.
                {info?.status && (
                  <>
                    {" "}
                    Status: <span className="font-medium">{info.status}</span>
                  </>
                )}
              </p>
            </div>
          </CardContent>
        </Card>
      )}
    </div>
  );
}
