#pragma once

// A record's field table as rows of the state database: each plain field a
// field row of the record's scope, each entry of a Keyed field an entry row.
// A field added to the table is kept with no more said.

#include <fmt/format.h>

#include <string>
#include <type_traits>

#include "fake_service/keyed.h"
#include "fake_service/state_db.h"
#include "json/record.h"

namespace tavio::testing::fake {

template <class T, class F>
using member_type_t = std::remove_cvref_t<decltype(std::declval<T&>().*(std::declval<F>().member))>;

// Decodes the row's value into the plain field of that name; a name no
// longer in the table is passed over.
template <class T>
Result<void> read_field_row(T& record, const FieldRow& row) {
  Result<void> read;
  for_each_field<T>([&](const auto& field) {
    using M = member_type_t<T, decltype(field)>;
    if constexpr (!is_keyed_v<M>) {
      if (field.key != row.name) return;
      auto value = json::decode<M>(row.value);
      if (value) {
        record.*field.member = std::move(*value);
      } else {
        read = fail(std::move(value).error().context(fmt::format("field {} of {}", row.name, row.scope)));
      }
    }
  });
  return read;
}

// Decodes the row's value into its entry of the Keyed field it names.
template <class T>
Result<void> read_entry_row(T& record, const EntryRow& row) {
  Result<void> read;
  for_each_field<T>([&](const auto& field) {
    using M = member_type_t<T, decltype(field)>;
    if constexpr (is_keyed_v<M>) {
      if (field.key != row.field) return;
      auto value = json::decode<typename M::Map::mapped_type>(row.value.value_or(""));
      if (value) {
        (record.*field.member)[row.key] = std::move(*value);
      } else {
        read = fail(std::move(value).error().context(fmt::format("{} {} of {}", row.field, row.key, row.scope)));
      }
    }
  });
  return read;
}

// The rows of what changed in the record: the plain fields that `changed`
// (called with each field and its value) says differ from what the rows
// hold, and the Keyed entries changed since the last call; everything when
// `whole`.
template <class T, class Changed>
void collect_record_rows(T& record, const std::string& scope, bool whole, Changed changed, StateChanges& out) {
  for_each_field<T>([&](const auto& field) {
    auto& value = record.*field.member;
    using M = member_type_t<T, decltype(field)>;
    if constexpr (is_keyed_v<M>) {
      const auto keys = value.take_changes();
      if (whole) {
        for (const auto& [key, entry] : value) out.entries.push_back({scope, std::string(field.key), key, json::encode(entry)});
        return;
      }
      for (const std::string& key : keys) {
        auto entry = value.find(key);
        out.entries.push_back({scope, std::string(field.key), key,
                               entry == value.end() ? std::nullopt : std::optional(json::encode(entry->second))});
      }
    } else if (changed(field, value) || whole) {
      out.fields.push_back({scope, std::string(field.key), json::encode(value)});
    }
  });
}

// The record's plain fields into `to`.
template <class T>
void copy_plain_fields(const T& from, T& to) {
  for_each_field<T>([&](const auto& field) {
    if constexpr (!is_keyed_v<member_type_t<T, decltype(field)>>) to.*field.member = from.*field.member;
  });
}

}  // namespace tavio::testing::fake
