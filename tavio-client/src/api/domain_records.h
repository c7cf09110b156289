#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

// Bodies and answers of the subdomain and custom-domain endpoints.
namespace tavio::api {

struct ClaimSubdomainRequest {
  std::string subdomain;

  static constexpr std::string_view json_name = "ClaimSubdomainRequest";
  static constexpr auto json_fields() { return std::tuple{json::field("subdomain", &ClaimSubdomainRequest::subdomain)}; }
};

struct ClaimCustomDomainRequest {
  std::string domain;

  static constexpr std::string_view json_name = "ClaimCustomDomainRequest";
  static constexpr auto json_fields() { return std::tuple{json::field("domain", &ClaimCustomDomainRequest::domain)}; }
};

// Answer of a claim: both texts must be there.
struct SubdomainClaimResponse {
  std::string subdomain;
  std::string url;

  static constexpr std::string_view json_name = "SubdomainClaimResponse";
  static constexpr auto json_fields() {
    return std::tuple{json::field("subdomain", &SubdomainClaimResponse::subdomain),
                      json::field("url", &SubdomainClaimResponse::url)};
  }
};

// Answer of the lookup: no subdomain means none is claimed.
struct SubdomainResponse {
  std::optional<std::string> subdomain;
  std::optional<std::string> url;

  static constexpr std::string_view json_name = "SubdomainResponse";
  static constexpr auto json_fields() {
    return std::tuple{json::field("subdomain", &SubdomainResponse::subdomain),
                      json::field("url", &SubdomainResponse::url)};
  }
};

template <class T>
constexpr auto custom_domain_fields() {
  return std::tuple{
      json::field("domain", &T::domain).defaulted(),
      json::field("status", &T::status).defaulted(),
      json::field("url", &T::url).defaulted(),
      json::field("cname_target", &T::cname_target),
  };
}

// Answer of the custom-domain claim; also written for the web interface with
// every key present (null for none).
struct CustomDomainInfo {
  std::optional<std::string> domain;
  std::optional<std::string> status;
  std::optional<std::string> url;
  std::string cname_target;

  static constexpr std::string_view json_name = "CustomDomainInfo";
  static constexpr auto json_fields() { return custom_domain_fields<CustomDomainInfo>(); }
};

// Answer of the custom-domain lookup: the same fields under its own name.
struct CustomDomainResponse {
  std::optional<std::string> domain;
  std::optional<std::string> status;
  std::optional<std::string> url;
  std::string cname_target;

  static constexpr std::string_view json_name = "CustomDomainResponse";
  static constexpr auto json_fields() { return custom_domain_fields<CustomDomainResponse>(); }
};

}  // namespace tavio::api
