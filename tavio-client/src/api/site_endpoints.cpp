/*
 * Sends the requests that concern a site's names, pages, components and source files. A method
 * builds its target with url(), sends it through call<T>(), which yields a decoded T or an error,
 * and then logs the outcome. Where a later step needs the value, TRY unwraps it and leaves the
 * method early on an error; elsewhere the Result goes back whole and success is logged only if it
 * holds an answer. The domain methods also copy the server's answer into the stored credentials: a
 * fetch survives a failed save, a claim does not.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/client_shared.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "http/query.h"

namespace tavio::api {
namespace {

using http::Method;

// The claim's log line writes the url as the debug form of an optional text.
std::string debug_form(const std::optional<std::string>& text) {
  return text ? fmt::format("Some(\"{}\")", *text) : "None";
}

}  // namespace

Result<std::optional<std::string>> ApiClient::get_subdomain() const {
  const std::string target = url("/api/sync/subdomain");
  log::debug(kApiLog, "Fetching subdomain from server");
  auto answer = TRY(call<SubdomainResponse>(Method::Get, target));
  // An answer without a subdomain is a success with an empty optional. The credentials are left
  // alone, so a name stored earlier is not cleared.
  if (!answer.subdomain) return std::optional<std::string>();

  const std::string& subdomain = *answer.subdomain;
  // A failed save costs no more than a warning here, and the caller still gets the fetched name.
  auto stored = update_stored([&](StoredCredentials& c) { c.subdomain = subdomain; });
  if (!stored) log::warn(kApiLog, "Failed to save subdomain to credentials: {}", stored.error().message());
  if (!stored || *stored) log::info(kApiLog, "Cached subdomain from server: {}", subdomain);
  // The reference subdomain points into answer, so this move has to come after its last use in the
  // save and the log lines.
  return std::move(answer.subdomain);
}

Result<SubdomainClaimResponse> ApiClient::claim_subdomain(std::string_view subdomain) const {
  const std::string target = url("/api/sync/claim-subdomain");
  log::info(kApiLog, "Claiming subdomain: {}", subdomain);
  auto answer = TRY(
      call<SubdomainClaimResponse>(Method::Post, target, json::encode(ClaimSubdomainRequest{std::string(subdomain)})));
  // The name saved is the one in the answer, not the argument. TRY makes a failed save the result
  // of the whole method: the caller then sees an error although the server has already answered
  // the claim.
  TRY(update_stored([&](StoredCredentials& c) { c.subdomain = answer.subdomain; }));
  log::info(kApiLog, "Claimed subdomain: {} -> {}", answer.subdomain, answer.url);
  return answer;
}

Result<CustomDomainResponse> ApiClient::get_custom_domain() const {
  const std::string target = url("/api/sync/custom-domain");
  log::debug(kApiLog, "Fetching custom domain from server");
  auto answer = call<CustomDomainResponse>(Method::Get, target);
  // An error and an answer without a domain both go back untouched, before anything is stored; the
  // dereference below relies on this check.
  if (!answer || !answer->domain) return answer;

  const std::string& domain = *answer->domain;
  auto stored = update_stored([&](StoredCredentials& c) { c.custom_domain = domain; });
  if (!stored) log::warn(kApiLog, "Failed to save custom domain to credentials: {}", stored.error().message());
  if (!stored || *stored) log::info(kApiLog, "Cached custom domain from server: {}", domain);
  return answer;
}

Result<CustomDomainInfo> ApiClient::claim_custom_domain(std::string_view domain) const {
  const std::string target = url("/api/sync/claim-custom-domain");
  log::info(kApiLog, "Claiming custom domain: {}", domain);
  auto answer =
      TRY(call<CustomDomainInfo>(Method::Post, target, json::encode(ClaimCustomDomainRequest{std::string(domain)})));
  // The domain is optional in the answer; without one the stored value stays as it was. As in
  // claim_subdomain, a failed save ends the method with an error.
  TRY(update_stored([&](StoredCredentials& c) {
    if (answer.domain) c.custom_domain = answer.domain;
  }));
  if (answer.domain) log::info(kApiLog, "Claimed custom domain: {} -> {}", *answer.domain, debug_form(answer.url));
  return answer;
}

Result<PublishResponse> ApiClient::publish() const {
  const std::string target = url("/api/sync/publish");
  log::info(kApiLog, "Publishing latest build");
  auto answer = call<PublishResponse>(Method::Post, target);
  if (answer) log::info(kApiLog, "Publish completed: {} files (deleted {})", answer->files_published, answer->files_deleted);
  return answer;
}

Result<std::string> ApiClient::get_site_page(std::string_view path) const {
  // Percent-encoding keeps characters such as & or # in the path from ending the parameter: a&b
  // has to travel as a%26b to arrive as one value.
  const std::string target = url("/api/sync/site-page?path=") + http::percent_encode(path);
  log::debug(kApiLog, "Fetching site page: {}", path);
  // The empty third argument stands where a POST has its JSON body, so that the page limit can be
  // given after it.
  auto answer = TRY(call<SitePageContentResponse>(Method::Get, target, {}, http::kPageAnswerLimit));
  log::info(kApiLog, "Fetched site page: {}", path);
  return std::move(answer.html);
}

Result<std::vector<CraftPageEntry>> ApiClient::list_html_pages() const {
  const std::string target = url("/api/sync/html-pages");
  log::debug(kApiLog, "Fetching HTML pages list");
  auto answer = TRY(call<CraftPagesResponse>(Method::Get, target));
  // The count has to be logged before the list is moved out of the answer.
  log::info(kApiLog, "Fetched {} HTML page files", answer.files.size());
  return std::move(answer.files);
}

Result<std::string> ApiClient::get_html_page(std::string_view path) const {
  const std::string target = url("/api/sync/html-page?path=") + http::percent_encode(path);
  log::debug(kApiLog, "Fetching HTML page: {}", path);
  auto answer = TRY(call<HtmlPageContentResponse>(Method::Get, target, {}, http::kPageAnswerLimit));
  log::info(kApiLog, "Fetched HTML page: {}", path);
  return std::move(answer.html);
}

Result<std::vector<ComponentEntry>> ApiClient::list_components() const {
  const std::string target = url("/api/sync/components");
  log::debug(kApiLog, "Fetching components list");
  auto answer = TRY(call<ComponentsResponse>(Method::Get, target));
  log::info(kApiLog, "Fetched {} components", answer.files.size());
  return std::move(answer.files);
}

Result<std::string> ApiClient::get_component(std::string_view path) const {
  const std::string target = url("/api/sync/component?path=") + http::percent_encode(path);
  log::debug(kApiLog, "Fetching component: {}", path);
  auto answer = TRY(call<ComponentContentResponse>(Method::Get, target, {}, http::kPageAnswerLimit));
  log::info(kApiLog, "Fetched component: {}", path);
  return std::move(answer.content);
}

Result<std::string> ApiClient::get_craft_config() const {
  const std::string target = url("/api/sync/craft-config");
  log::debug(kApiLog, "Fetching component index");
  auto answer = TRY(call<CraftConfigResponse>(Method::Get, target, {}, http::kPageAnswerLimit));
  log::info(kApiLog, "Fetched component index");
  return std::move(answer.content);
}

Result<ReverseMapResponse> ApiClient::reverse_map(std::string_view output_path, std::string_view html) const {
  const std::string target = url("/api/sync/reverse-map");
  log::debug(kApiLog, "Reverse mapping HTML: {}", output_path);
  // The page limit is given here too, as the answer carries the content of source files and not
  // just their paths.
  auto answer = call<ReverseMapResponse>(Method::Post, target,
                                         json::encode(ReverseMapRequest{std::string(output_path), std::string(html)}),
                                         http::kPageAnswerLimit);
  if (answer) log::info(kApiLog, "Reverse mapped {} source updates", answer->sourceUpdates.size());
  return answer;
}

Result<WriteResponse> ApiClient::write_source(std::string_view path, std::string_view content,
                                              std::optional<std::string> expected_hash) const {
  const std::string target = url("/api/sync/write-source");
  log::debug(kApiLog, "Writing source file: {}", path);
  // Without an expected_hash the key is left out of the body, while an empty string is still sent
  // as an empty expectedHash.
  auto answer = call<WriteResponse>(
      Method::Post, target,
      json::encode(WriteSourceRequest{std::string(path), std::string(content), std::move(expected_hash)}));
  if (answer) log::info(kApiLog, "Wrote source file: {}", path);
  return answer;
}

// Sends a POST without a body and returns the count from the answer. The two wordings serve the
// log: what goes into the line before the call and deleted_noun follows the number, as in
// "Deleting all components" and then "Deleted 12 components".
Result<std::uint64_t> ApiClient::bulk_delete(std::string_view path, std::string_view what,
                                             std::string_view deleted_noun) const {
  const std::string target = url(path);
  log::debug(kApiLog, "Deleting {}", what);
  auto answer = TRY(call<bulk::DeleteResponse>(Method::Post, target));
  log::info(kApiLog, "Deleted {} {}", answer.deleted, deleted_noun);
  return answer.deleted;
}

Result<std::uint64_t> ApiClient::delete_components() const {
  return bulk_delete("/api/sync/delete-components", "all components", "components");
}

Result<std::uint64_t> ApiClient::delete_craft_pages() const {
  return bulk_delete("/api/sync/delete-craft-pages", "all craft pages", "craft pages");
}

Result<std::uint64_t> ApiClient::delete_site_pages() const {
  return bulk_delete("/api/sync/delete-site-pages", "all site pages", "site pages");
}

Result<std::uint64_t> ApiClient::delete_baseline() const {
  return bulk_delete("/api/sync/delete-baseline", "baseline", "baseline files");
}

}  // namespace tavio::api
