#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"

namespace tavio::json {

struct Member;

// A JSON value of any shape, for documents whose form is not a fixed record:
// command arguments and replies, the fake service's bodies, passthrough fields.
// Integers stay integers: a non-negative one is held as u64, a negative one as
// i64, and only numbers written with a fraction or an exponent are doubles.
// Objects keep their members in the order they were added or read.
class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  enum class Kind { Null, Bool, Uint, Int, Double, String, Array, Object };

  // Defined below Member: building the variant needs it complete.
  Value() = default;
  Value(std::nullptr_t);
  Value(bool b);
  Value(double d);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i);

  static Value array();
  static Value object();

  // Parses one JSON document; only whitespace may follow it. Containers nest
  // at most 127 deep. Within an object a repeated key keeps its last value.
  static Result<Value> parse(std::string_view text);

  std::string write() const;         // compact
  std::string write_pretty() const;  // two-space indent

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const;  // Uint, Int or Double
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; calling one on a value of another kind is a programming error.
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_i64() const;  // Int, or a Uint that fits
  double as_double() const;     // any number
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const;
  Object& as_object();

  // The member named `key` of an object, or nullptr (also for non-objects).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Member access for building objects: a null value becomes an empty
  // object, and a missing member is appended as null.
  Value& operator[](std::string_view key);

  // Appends to an array; a null value becomes an empty array first.
  void push_back(Value element);

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      v_;
};

struct Member {
  std::string key;
  Value value;

  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
Value::Value(I i) {
  if constexpr (std::is_signed_v<I>) {
    if (i < 0) {
      v_ = static_cast<std::int64_t>(i);
      return;
    }
  }
  v_ = static_cast<std::uint64_t>(i);
}

inline Value Value::array() { return Value(Array{}); }
inline Value Value::object() { return Value(Object{}); }

}  // namespace tavio::json
