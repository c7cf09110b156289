#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/args.h"
#include "core/dispatcher.h"
#include "core/reply.h"
#include "json/record.h"

// A command's arguments read as one record: the record's field table names
// the keys, which are read in declaration order through Args, so the first
// bad key is refused with the text Args gives it.
namespace tavio::app {

// How one member type is read under its key. A command with an argument of
// another type specialises this.
template <class M>
struct ArgValue;

template <>
struct ArgValue<std::string> {
  static Result<std::string> read(const Args& args, std::string_view key) { return args.string(key); }
};

template <>
struct ArgValue<std::optional<std::string>> {
  static Result<std::optional<std::string>> read(const Args& args, std::string_view key) {
    return args.optional_string(key);
  }
};

template <>
struct ArgValue<std::vector<std::string>> {
  static Result<std::vector<std::string>> read(const Args& args, std::string_view key) { return args.strings(key); }
};

template <>
struct ArgValue<bool> {
  static Result<bool> read(const Args& args, std::string_view key) { return args.boolean(key); }
};

namespace detail {

template <class T, class M>
Result<void> read_member(const Args& args, const json::Field<T, M>& field, T& record) {
  record.*field.member = TRY(ArgValue<M>::read(args, field.key));
  return {};
}

}  // namespace detail

template <json::JsonRecord T>
Result<T> read_args(const Args& args) {
  T record{};
  Result<void> read;
  std::apply([&](const auto&... field) { (void)((read = detail::read_member(args, field, record)) && ...); },
             T::json_fields());
  if (!read) return fail(std::move(read).error());
  return record;
}

// A table entry whose body gets the state and the arguments read as
// `Record`; arguments that cannot be read are refused before it runs.
template <json::JsonRecord Record, class Body>
CommandEntry with_args(std::string_view name, Body body) {
  return {name, [body](const CommandCall& call) {
            auto args = read_args<Record>(call.args());
            if (!args) return reject(args.error());
            return body(call.state(), *args);
          }};
}

}  // namespace tavio::app
