#pragma once

#include <string>
#include <type_traits>

#include "core/app_error.h"
#include "core/args.h"
#include "json/record.h"
#include "shell/invocation.h"

// Turning a command's outcome into the reply of its call: the result as
// compact JSON (null for none), or the error's display text as a JSON string.
namespace tavio::app {

// How a result is written for the page: by its JSON codec, whose records
// write every key in order with null for an absent value, unless the type
// has a reply form of its own (a specialisation of this).
template <class T>
struct ReplyForm {
  static void write(json::Writer& w, const T& value) { json::Codec<T>::write(w, value); }
};

template <class T>
std::string to_json_reply(const T& value) {
  json::Writer w;
  ReplyForm<T>::write(w, value);
  return w.take();
}

Reply reject(const AppError& error);
// An argument's refusal: the error's message as it stands, no prefix.
Reply reject(const Error& error);

template <class T>
Reply reply(const AppResult<T>& outcome) {
  if (!outcome) return reject(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return Reply{true, "null"};
  } else {
    return Reply{true, to_json_reply(*outcome)};
  }
}

}  // namespace tavio::app
