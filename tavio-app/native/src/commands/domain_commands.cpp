/*
 * Claims and looks up the site's subdomain and custom domain through the API client. Claims need a
 * signed-in account and report failures to the page; lookups have no error result and answer none
 * or a stored value instead, with a warning in the log. The two lookups differ in order: a stored
 * subdomain is answered without a request, while the custom domain is asked of the service first.
 */
#include "commands/domain_commands.h"

#include "api/client.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "context/app_info.h"
#include "core/app_state.h"
#include "core/command_args.h"
#include "core/preconditions.h"
#include "core/success_reply.h"
#include "core/text_arg.h"

namespace tavio::app {
AppResult<api::SubdomainClaimResponse> claim_subdomain(AppState& state, const std::string& subdomain) {
  TRY(require_signed_in(state));
  log::info(kCommandsLog, "Claiming subdomain: {}", subdomain);
  // Server is the kind for the service's failures; a granted name that cannot be written to the
  // credentials file still reaches the page as an Internal error.
  auto claimed = TRY_MAP(state.api_client->claim_subdomain(subdomain), AppError::as(AppError::Kind::Server));
  return claimed;
}

std::optional<std::string> get_subdomain(AppState& state) {
  // Tests whether a name is stored, not its text, so a stored empty name is answered as well.
  if (auto stored = state.api_client->stored_subdomain()) return stored;
  if (!state.api_client->is_authenticated()) return std::nullopt;
  auto fetched = state.api_client->get_subdomain();
  if (!fetched) {
    log::warn(kCommandsLog, "Failed to fetch subdomain from server: {}", fetched.error().message());
    return std::nullopt;
  }
  // A successful fetch may itself hold no name; that is answered as none, without a warning.
  return std::move(*fetched);
}

AppResult<api::CustomDomainInfo> claim_custom_domain(AppState& state, const std::string& domain) {
  TRY(require_signed_in(state));
  log::info(kCommandsLog, "Claiming custom domain: {}", domain);
  auto claimed = TRY_MAP(state.api_client->claim_custom_domain(domain), AppError::as(AppError::Kind::Server));
  return claimed;
}

std::optional<api::CustomDomainInfo> get_custom_domain(AppState& state) {
  // Read before the request, so the fallback below names the domain that was stored when the call
  // began.
  std::optional<std::string> stored = state.api_client->stored_custom_domain();
  if (!state.api_client->is_authenticated()) return std::nullopt;
  auto fetched = state.api_client->get_custom_domain();
  if (fetched) {
    // Passed on even when the record has no domain; the stored name is not filled in here.
    return api::CustomDomainInfo{std::move(fetched->domain), std::move(fetched->status), std::move(fetched->url),
                                 std::move(fetched->cname_target)};
  }
  log::warn(kCommandsLog, "Failed to fetch custom domain from server: {}", fetched.error().message());
  if (!stored) return std::nullopt;
  // Status and URL are known to the service alone, so the fallback leaves them empty.
  return api::CustomDomainInfo{std::move(stored), std::nullopt, std::nullopt, std::string(kDefaultCnameTarget)};
}

void add_domain_commands(CommandTable& table) {
  table.push_back(
      with_args<TextArg<"subdomain">>("claim_subdomain", [](AppState& state, const TextArg<"subdomain">& name) {
        return reply(claim_subdomain(state, name.text));
      }));
  // resolve() fits a function without an error result: no name becomes a successful null, not a
  // rejection.
  table.push_back({"get_subdomain", [](const CommandCall& call) { return resolve(get_subdomain(call.state())); }});
  table.push_back(
      with_args<TextArg<"domain">>("claim_custom_domain", [](AppState& state, const TextArg<"domain">& name) {
        return reply(claim_custom_domain(state, name.text));
      }));
  table.push_back(
      {"get_custom_domain", [](const CommandCall& call) { return resolve(get_custom_domain(call.state())); }});
}

}  // namespace tavio::app
