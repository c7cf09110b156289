/*
 * Turns an already parsed JSON value into a list of four-string records, or into an error text
 * that says what was found and what was expected. The public function checks the outer array, then
 * hands each element by its kind to from_object or from_array. Both store their strings through
 * field_of, whose index follows the order of kFields.
 */
#include "api/local_source_update.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tavio::api {
namespace {

constexpr std::string_view kRecord = "struct LocalSourceUpdate";
// The order counts: it gives the positions of the array form and the order in which missing fields
// are reported. field_of must list its members in the same order.
constexpr std::array<std::string_view, 4> kFields = {"path", "elementId", "newContent", "originalContent"};

// Scalars are quoted with their value, as in "integer `5`"; arrays and objects are named by kind
// alone, so their content never enters the text.
std::string describe(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: return "null";
    case json::Value::Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Value::Kind::Uint: return "integer `" + std::to_string(value.as_u64()) + "`";
    case json::Value::Kind::Int: return "integer `" + std::to_string(value.as_i64()) + "`";
    case json::Value::Kind::Double: return "floating point `" + value.write() + "`";
    case json::Value::Kind::String: return "string \"" + value.as_string() + "\"";
    case json::Value::Kind::Array: return "sequence";
    case json::Value::Kind::Object: return "map";
  }
  return "value";
}

Error invalid_type(const json::Value& found, std::string_view expected) {
  return Error("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// `index` must be below 4, as it is not checked here. The pointer leads into `update` and is good
// only as long as that object lives.
std::string* field_of(LocalSourceUpdate& update, std::size_t index) {
  std::array<std::string*, 4> fields = {&update.path, &update.elementId, &update.newContent, &update.originalContent};
  return fields[index];
}

Result<LocalSourceUpdate> from_object(const json::Value::Object& object) {
  std::vector<const json::Member*> members;
  for (const auto& member : object) members.push_back(&member);
  // The order decides which wrong type is reported first: {"path":1,"elementId":5} complains about
  // 5. Being stable, the sort keeps members of equal name in their stored order, so the later
  // one's value remains.
  std::stable_sort(members.begin(), members.end(), [](const json::Member* a, const json::Member* b) { return a->key < b->key; });

  LocalSourceUpdate update;
  std::array<bool, 4> seen{};
  for (const json::Member* member : members) {
    const auto it = std::find(kFields.begin(), kFields.end(), member->key);
    // Unknown names are passed over before the type check, so "extra": null does no harm.
    if (it == kFields.end()) continue;
    if (!member->value.is_string()) return fail(invalid_type(member->value, "a string"));
    const auto index = static_cast<std::size_t>(it - kFields.begin());
    *field_of(update, index) = member->value.as_string();
    seen[index] = true;
  }
  // Runs after the type checks, so a wrong type is reported ahead of a missing field.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i]) return fail(Error("missing field `" + std::string(kFields[i]) + "`"));
  }
  return update;
}

Result<LocalSourceUpdate> from_array(const json::Value::Array& array) {
  LocalSourceUpdate update;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    // Length is tested position by position, which also guards array[i]. [1] therefore fails on
    // the type of its first element, and ["a","e","n"] with length 3.
    if (i >= array.size()) return fail(invalid_length(array.size(), std::string(kRecord) + " with 4 elements"));
    if (!array[i].is_string()) return fail(invalid_type(array[i], "a string"));
    *field_of(update, i) = array[i].as_string();
  }
  // Surplus elements count by number alone; their types are not looked at.
  if (array.size() > kFields.size()) return fail(invalid_length(array.size(), "fewer elements in array"));
  return update;
}

}  // namespace

Result<std::vector<LocalSourceUpdate>> decode_local_source_updates(const json::Value& updates) {
  if (!updates.is_array()) return fail(invalid_type(updates, "a sequence"));
  std::vector<LocalSourceUpdate> out;
  for (const json::Value& element : updates.as_array()) {
    // An element that is neither object nor array fails with the record's name as the expected
    // text.
    Result<LocalSourceUpdate> update = element.is_object()  ? from_object(element.as_object())
                                       : element.is_array() ? from_array(element.as_array())
                                                            : std::unexpected(invalid_type(element, kRecord));
    out.push_back(TRY(std::move(update)));
  }
  return out;
}

}  // namespace tavio::api
