/*
 * Declares the records that carry reverse mapping and source writes over JSON. Each one names
 * itself in json_name, which shows up in decode errors, and ties its wire keys to members in
 * json_fields. The order in that tuple is the order of the written keys and of the elements when a
 * record arrives as an array, so reordering it changes the format.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"

// Bodies and answers of the reverse map and of the source write.
namespace tavio::api {

struct ReverseMapRequest {
  std::string outputPath;
  std::string html;

  static constexpr std::string_view json_name = "ReverseMapRequest";
  static constexpr auto json_fields() {
    return std::tuple{json::field("outputPath", &ReverseMapRequest::outputPath),
                      json::field("html", &ReverseMapRequest::html)};
  }
};

// Without an expected hash the key is left out, never written as null.
struct WriteSourceRequest {
  std::string path;
  std::string content;
  // Empty optional and empty string differ on the wire: the first writes no key, the second writes
  // "expectedHash":"".
  std::optional<std::string> expectedHash;

  static constexpr std::string_view json_name = "WriteSourceRequest";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &WriteSourceRequest::path),
        json::field("content", &WriteSourceRequest::content),
        json::field("expectedHash", &WriteSourceRequest::expectedHash).omit_when_none(),
    };
  }
};

struct WriteResponse {
  std::string path;
  bool written = false;
  // Unsigned, so a negative size in an answer is a decode error.
  std::uint64_t size = 0;

  static constexpr std::string_view json_name = "WriteResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &WriteResponse::path),
        json::field("written", &WriteResponse::written),
        json::field("size", &WriteResponse::size),
    };
  }
};

// All three fields are required; an entry without originalHash fails the whole ReverseMapResponse.
struct SourceUpdate {
  std::string path;
  std::string content;
  std::string originalHash;

  static constexpr std::string_view json_name = "SourceUpdate";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("path", &SourceUpdate::path),
        json::field("content", &SourceUpdate::content),
        json::field("originalHash", &SourceUpdate::originalHash),
    };
  }
};

struct UnmappedChange {
  std::string selector;
  std::string suggestedAction;
  std::string html;

  static constexpr std::string_view json_name = "UnmappedChange";
  static constexpr auto json_fields() {
    // In array form the action comes second, before the html.
    return std::tuple{
        json::field("selector", &UnmappedChange::selector),
        json::field("suggestedAction", &UnmappedChange::suggestedAction),
        json::field("html", &UnmappedChange::html),
    };
  }
};

// Both keys must be present even when there is nothing to report; an empty list is written as [].
struct ReverseMapResponse {
  std::vector<SourceUpdate> sourceUpdates;
  std::vector<UnmappedChange> unmappedChanges;

  static constexpr std::string_view json_name = "ReverseMapResponse";
  static constexpr auto json_fields() {
    return std::tuple{
        json::field("sourceUpdates", &ReverseMapResponse::sourceUpdates),
        json::field("unmappedChanges", &ReverseMapResponse::unmappedChanges),
    };
  }
};

}  // namespace tavio::api
