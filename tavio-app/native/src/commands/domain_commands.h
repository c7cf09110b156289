#pragma once

#include <optional>
#include <string>

#include "api/domain_records.h"
#include "core/app_error.h"
#include "core/dispatcher.h"

// The site's subdomain and custom domain. The service grants them; the
// account keeps the last granted or reported names in credentials.json.
namespace tavio::app {

struct AppState;

AppResult<api::SubdomainClaimResponse> claim_subdomain(AppState& state, const std::string& subdomain);
// The stored name without asking; else the service's, which is then stored.
// None when signed out, when the service has none, or on any failure.
std::optional<std::string> get_subdomain(AppState& state);

AppResult<api::CustomDomainInfo> claim_custom_domain(AppState& state, const std::string& domain);
// The service's record; when the service fails, the stored domain with the
// default CNAME target, or none when no domain is stored or nobody is
// signed in.
std::optional<api::CustomDomainInfo> get_custom_domain(AppState& state);

void add_domain_commands(CommandTable& table);

}  // namespace tavio::app
