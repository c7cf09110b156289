/*
 * Each record pairs plain members with json_fields(), a compile-time tuple tying a JSON key to a
 * member pointer, and json_name, the record's name as text. Nothing is parsed or written in this
 * header; the tuples only describe the mapping to the JSON code. The two list answers hold entry
 * records, and those entries take their tuples from one shared helper. Keys are separate string
 * literals, so renaming a member leaves the wire format alone, while editing a literal changes it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"

// Answers of the component, craft-configuration and page endpoints, and the
// page save body.
namespace tavio::api {

// Works for a T with members named path, size and modifiedAt. ComponentEntry and CraftPageEntry
// both take their tuple from here, so a key changed here changes in both.
template <class T>
constexpr auto listed_file_fields() {
  return std::tuple{
      json::field("path", &T::path),
      json::field("size", &T::size),
      json::field("modifiedAt", &T::modifiedAt),
  };
}

struct ComponentEntry {
  std::string path;
  std::int64_t size = 0;
  // Optional, so an entry without a time stays distinct from one whose time is 0.
  std::optional<std::int64_t> modifiedAt;

  static constexpr std::string_view json_name = "ComponentEntry";
  static constexpr auto json_fields() { return listed_file_fields<ComponentEntry>(); }
};

struct ComponentsResponse {
  std::vector<ComponentEntry> files;

  static constexpr std::string_view json_name = "ComponentsResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("files", &ComponentsResponse::files)}; }
};

struct ComponentContentResponse {
  std::string content;

  static constexpr std::string_view json_name = "ComponentContentResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("content", &ComponentContentResponse::content)}; }
};

struct CraftConfigResponse {
  std::string content;

  static constexpr std::string_view json_name = "CraftConfigResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("content", &CraftConfigResponse::content)}; }
};

// Body of POST /api/sync/html-page and /api/sync/site-page.
struct SavePageRequest {
  std::string path;
  std::string html;

  static constexpr std::string_view json_name = "SavePageRequest";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &SavePageRequest::path), json::field("html", &SavePageRequest::html)};
  }
};

struct SaveResponse {
  std::string path;
  // Starts false, so a default-constructed SaveResponse does not read as a save that went through.
  bool saved = false;

  static constexpr std::string_view json_name = "SaveResponse";
  static constexpr auto json_fields() {
    return std::tuple{json::field("path", &SaveResponse::path), json::field("saved", &SaveResponse::saved)};
  }
};

struct HtmlPageContentResponse {
  std::string html;

  static constexpr std::string_view json_name = "HtmlPageContentResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("html", &HtmlPageContentResponse::html)}; }
};

struct SitePageContentResponse {
  std::string html;

  static constexpr std::string_view json_name = "SitePageContentResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("html", &SitePageContentResponse::html)}; }
};

struct CraftPageEntry {
  std::string path;
  std::int64_t size = 0;
  std::optional<std::int64_t> modifiedAt;

  static constexpr std::string_view json_name = "CraftPageEntry";
  static constexpr auto json_fields() { return listed_file_fields<CraftPageEntry>(); }
};

struct CraftPagesResponse {
  std::vector<CraftPageEntry> files;

  static constexpr std::string_view json_name = "CraftPagesResponse";
  static constexpr auto json_fields() { return std::tuple{json::field("files", &CraftPagesResponse::files)}; }
};

}  // namespace tavio::api
