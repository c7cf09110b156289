#pragma once

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/writer.h"
#include "lib/app_error.h"
#include "lib/args.h"
#include "shell/invocation.h"

// Turning a command's outcome into the reply of its call: the result as
// compact JSON (null for none), or the error's display text as a JSON string.
namespace tavio::app {

Reply reject(const AppError& error);
Reply reject(const ArgError& error);

inline void write_json(json::Writer& w, const std::string& s) { w.string(s); }

template <class T>
  requires std::same_as<T, bool>
void write_json(json::Writer& w, T b) {
  w.boolean(b);
}

template <std::integral I>
  requires(!std::same_as<I, bool>)
void write_json(json::Writer& w, I i) {
  w.integer(i);
}

template <class T>
void write_json(json::Writer& w, const std::optional<T>& value) {
  if (value) {
    write_json(w, *value);
  } else {
    w.null();
  }
}

template <class T>
void write_json(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& element : list) write_json(w, element);
  w.end_array();
}

// The JSON text of one reply value; every type with a `write_json` has one.
template <class T>
std::string to_json_reply(const T& value) {
  json::Writer w;
  write_json(w, value);
  return w.take();
}

template <class T>
Reply reply(const std::expected<T, AppError>& outcome) {
  if (!outcome) return reject(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return Reply{true, "null"};
  } else {
    return Reply{true, to_json_reply(*outcome)};
  }
}

}  // namespace tavio::app
