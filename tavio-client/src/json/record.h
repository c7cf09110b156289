#pragma once

// Typed JSON: a record declares one field table that drives both its decoder
// and its encoder.
//
//   struct TokenPair {
//     std::string access_token;
//     std::string refresh_token;
//     std::optional<std::uint64_t> access_token_expires_at;
//     bool verified = false;
//
//     static constexpr std::string_view json_name = "TokenPair";
//     static constexpr auto json_fields() {
//       return std::tuple{
//           json::field("access_token", &TokenPair::access_token).alt("accessToken"),
//           json::field("refresh_token", &TokenPair::refresh_token),
//           json::field("access_token_expires_at", &TokenPair::access_token_expires_at),
//           json::field("verified", &TokenPair::verified).defaulted(),
//       };
//     }
//   };
//
//   Result<TokenPair> t = json::decode<TokenPair>(text);
//   std::string body = json::encode(*t);          // compact
//   std::string file = json::encode_pretty(*t);   // two-space indent
//
// Presence of a field, from its type and marks:
//   plain member              required: absent fails, null fails
//   std::optional member      absent or null gives none; in the array form
//                             the element must be there
//   .defaulted()              absent keeps the member's initial value (none
//                             for an optional), and the array form may end
//                             before it; null still fails for a non-optional
// Other marks: .alt(key) accepts a second key on reading (never written);
// .omit_when_none() leaves an optional out on writing instead of null.
//
// Records decode from a JSON object (keys in any order, unknown keys
// skipped, a repeated field fails before its value is read, missing fields
// reported in declaration order) or from a JSON array of the field values in
// declaration order. Supported member types: bool, integers, double,
// std::string, std::optional, std::vector, std::map / std::unordered_map
// keyed by std::string (a repeated member keeps its last value),
// json::Value, and other records. Other types can specialise json::Codec.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace tavio::json {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*member;
  std::string_view alt_key = {};
  bool has_default = false;
  bool omit_none = false;

  constexpr Field alt(std::string_view k) const {
    Field f = *this;
    f.alt_key = k;
    return f;
  }
  constexpr Field defaulted() const {
    Field f = *this;
    f.has_default = true;
    return f;
  }
  constexpr Field omit_when_none() const {
    static_assert(is_optional_v<M>, "only an optional field can be left out");
    Field f = *this;
    f.omit_none = true;
    return f;
  }

  constexpr bool matches(std::string_view k) const {
    return k == key || (!alt_key.empty() && k == alt_key);
  }
  // Must appear in the object form.
  constexpr bool required() const { return !has_default && !is_optional_v<M>; }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return Field<T, M>{key, member};
}

template <class T>
concept JsonRecord = requires {
  { T::json_name } -> std::convertible_to<std::string_view>;
  T::json_fields();
};

// Reads and writes one C++ type. Specialise for types that are no record.
template <class T>
struct Codec;

template <class T>
Result<T> decode(std::string_view text);
template <class T>
std::string encode(const T& value);
template <class T>
std::string encode_pretty(const T& value);

// Conversions between records and dynamic values (command arguments and
// replies); failure positions refer to the value's compact text.
template <class T>
Result<T> from_value(const Value& value) {
  return decode<T>(value.write());
}
template <class T>
Value to_value(const T& value);

// ---- codecs of the basic types ----

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static void write(Writer& w, bool b) { w.boolean(b); }
};

template <std::integral I>
  requires(!std::same_as<I, bool>)
struct Codec<I> {
  static bool read(Reader& r, I& out) { return r.read_integer(out); }
  static void write(Writer& w, I i) { w.integer(i); }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) { return r.read_double(out); }
  static void write(Writer& w, double d) { w.floating(d); }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out);
  static void write(Writer& w, const Value& v);
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.peek() == Reader::Next::Null) {
      out.reset();
      return r.read_null();
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    out.clear();
    return r.read_array("a sequence", [&](std::size_t) {
      return Codec<T>::read(r, out.emplace_back());
    });
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

template <class MapT>
struct MapCodec {
  using Mapped = typename MapT::mapped_type;
  static bool read(Reader& r, MapT& out) {
    out.clear();
    return r.read_object("a map", [&](std::string_view key) {
      Mapped value{};
      std::string name(key);
      if (!Codec<Mapped>::read(r, value)) return false;
      out.insert_or_assign(std::move(name), std::move(value));
      return true;
    });
  }
  static void write(Writer& w, const MapT& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      w.key(k);
      Codec<Mapped>::write(w, v);
    }
    w.end_object();
  }
};

template <class V>
struct Codec<std::map<std::string, V>> : MapCodec<std::map<std::string, V>> {};
template <class V>
struct Codec<std::unordered_map<std::string, V>>
    : MapCodec<std::unordered_map<std::string, V>> {};

// ---- records ----

namespace detail {

std::string record_expectation(std::string_view name);
std::string length_expectation(std::string_view name, std::size_t fields);

template <class T>
struct RecordCodec {
  static constexpr auto fields = T::json_fields();
  static constexpr std::size_t N = std::tuple_size_v<decltype(fields)>;
  static_assert(N <= 64, "a record has at most 64 fields");

  template <class Get>
  static constexpr auto per_field(Get get) {
    return std::apply([&](const auto&... f) { return std::array{get(f)...}; }, fields);
  }
  static constexpr auto keys = per_field([](const auto& f) { return f.key; });
  static constexpr auto alt_keys = per_field([](const auto& f) { return f.alt_key; });
  static constexpr auto required = per_field([](const auto& f) { return f.required(); });
  static constexpr auto has_default = per_field([](const auto& f) { return f.has_default; });

  // Index of the field read under `key`, or N.
  static std::size_t find_field(std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
      if (key == keys[i] || (!alt_keys[i].empty() && key == alt_keys[i])) return i;
    }
    return N;
  }

  static bool read_field(Reader& r, T& out, std::size_t index) {
    return read_field_at(r, out, index, std::make_index_sequence<N>{});
  }
  template <std::size_t... I>
  static bool read_field_at(Reader& r, T& out, std::size_t index, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I && (ok = read_value(r, out.*(std::get<I>(fields).member)), true)) || ...);
    return ok;
  }
  template <class M>
  static bool read_value(Reader& r, M& member) {
    return Codec<M>::read(r, member);
  }

  static bool read(Reader& r, T& out) {
    switch (r.peek()) {
      case Reader::Next::Object: return read_object(r, out);
      case Reader::Next::Array: return read_array(r, out);
      default: return r.fail_type(record_expectation(T::json_name));
    }
  }

  static bool read_object(Reader& r, T& out) {
    std::uint64_t seen = 0;
    bool ok = r.read_object("", [&](std::string_view key) {
      std::size_t i = find_field(key);
      if (i == N) return r.skip_value();
      std::uint64_t bit = std::uint64_t{1} << i;
      if (seen & bit) return r.fail_at_key("duplicate field `" + std::string(keys[i]) + "`");
      seen |= bit;
      return read_field(r, out, i);
    });
    if (!ok) return false;
    for (std::size_t i = 0; i < N; ++i) {
      if (required[i] && (seen & (std::uint64_t{1} << i)) == 0) {
        return r.fail("missing field `" + std::string(keys[i]) + "`");
      }
    }
    return true;
  }

  static bool read_array(Reader& r, T& out) {
    std::size_t count = 0;
    bool ok = r.read_array("", [&](std::size_t index) {
      if (index >= N) return r.fail_at_next("trailing characters");
      count = index + 1;
      return read_field(r, out, index);
    });
    if (!ok) return false;
    // The length reported is the position of the first field that has no
    // default, which lies past the end when defaults precede it.
    for (std::size_t i = count; i < N; ++i) {
      if (!has_default[i]) {
        return r.fail("invalid length " + std::to_string(i) + ", expected " +
                      length_expectation(T::json_name, N));
      }
    }
    return true;
  }

  static void write(Writer& w, const T& v) {
    w.begin_object();
    std::apply([&](const auto&... f) { (write_member(w, v, f), ...); }, fields);
    w.end_object();
  }

  template <class M>
  static void write_member(Writer& w, const T& v, const Field<T, M>& f) {
    if constexpr (is_optional_v<M>) {
      if (f.omit_none && !(v.*(f.member))) return;
    }
    w.key(f.key);
    Codec<M>::write(w, v.*(f.member));
  }
};

}  // namespace detail

template <JsonRecord T>
struct Codec<T> : detail::RecordCodec<T> {};

// ---- whole documents ----

// Decodes one complete JSON text; only whitespace may follow the value.
template <class T>
Result<T> decode(std::string_view text) {
  Reader r(text);
  T out{};
  if (!Codec<T>::read(r, out) || !r.finish()) return fail(r.error());
  return out;
}

template <class T>
std::string encode(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return w.take();
}

template <class T>
std::string encode_pretty(const T& value) {
  Writer w(Writer::Style::Pretty);
  Codec<T>::write(w, value);
  return w.take();
}

template <class T>
Value to_value(const T& value) {
  // Our own output is well-formed; only a value built deeper than the
  // nesting limit could fail here, which is a programming error.
  return Value::parse(encode(value)).value();
}

}  // namespace tavio::json
