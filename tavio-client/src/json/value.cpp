/*
 * Turns JSON text into a Value tree and back. Reading chooses a branch from the next token and
 * calls itself for nested values, then merges repeated keys once an object is complete; writing
 * walks the tree and leaves commas and layout to Writer. The remaining methods look up, build and
 * compare values by the alternative held in v_.
 */
#include "json/value.h"

#include <algorithm>
#include <unordered_map>

#include "json/record.h"

namespace tavio::json {
namespace {

// A repeated key keeps the place of its first appearance and its last value.
void drop_repeated_keys(Value::Object& members) {
  // The work is linear in three steps. For {"a":1,"b":2,"a":3,"c":4,"b":5} the map holds a=0, b=1,
  // c=3; the values 3 and 5 move into slots 0 and 1; then c moves from slot 3 to slot 2 and the
  // size becomes 3.
  if (members.size() < 2) return;
  // The map's keys are views into members, so this pass may move values but no keys, and the map
  // must not be used once whole members start moving.
  std::unordered_map<std::string_view, std::size_t> first_index;
  bool repeated = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto [it, inserted] = first_index.try_emplace(members[i].key, i);
    if (!inserted) {
      members[it->second].value = std::move(members[i].value);
      repeated = true;
    }
  }
  if (!repeated) return;
  std::vector<bool> keep(members.size(), false);
  for (const auto& [key, index] : first_index) keep[index] = true;
  std::size_t out = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!keep[i]) continue;
    // Skips moving a member onto itself, which could lose its contents.
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
}

}  // namespace

bool Codec<Value>::read(Reader& r, Value& out) {
  switch (r.peek()) {
    case Reader::Next::Null:
      out = Value();
      return r.read_null();
    case Reader::Next::Bool: {
      bool b = false;
      if (!r.read_bool(b)) return false;
      out = Value(b);
      return true;
    }
    case Reader::Next::Number: {
      Reader::Number n;
      if (!r.scan_number(n)) return false;
      switch (n.kind) {
        case Reader::Number::Kind::Uint: out = Value(n.u); break;
        case Reader::Number::Kind::Int: out = Value(n.i); break;
        case Reader::Number::Kind::Double: out = Value(n.d); break;
      }
      return true;
    }
    case Reader::Next::String: {
      std::string s;
      if (!r.read_string(s)) return false;
      out = Value(std::move(s));
      return true;
    }
    case Reader::Next::Array: {
      Value::Array elements;
      // Elements collect in a local array, so out changes only after the whole array was read. The
      // nested read appends to its own containers, so the reference to the new element stays valid
      // meanwhile.
      if (!r.read_array("", [&](std::size_t) { return read(r, elements.emplace_back()); })) {
        return false;
      }
      out = Value(std::move(elements));
      return true;
    }
    case Reader::Next::Object: {
      Value::Object members;
      bool ok = r.read_object("", [&](std::string_view key) {
        Member& m = members.emplace_back(Member{std::string(key), Value()});
        return read(r, m.value);
      });
      if (!ok) return false;
      drop_repeated_keys(members);
      out = Value(std::move(members));
      return true;
    }
    case Reader::Next::End:
    case Reader::Next::Other: break;
  }
  return r.fail_type("any valid JSON value");
}

void Codec<Value>::write(Writer& w, const Value& v) {
  // kind() is the index of the alternative in v_, so the enumerators and the variant's types must
  // stay in the same order.
  switch (v.kind()) {
    case Value::Kind::Null: w.null(); break;
    case Value::Kind::Bool: w.boolean(v.as_bool()); break;
    case Value::Kind::Uint: w.integer(v.as_u64()); break;
    case Value::Kind::Int: w.integer(v.as_i64()); break;
    case Value::Kind::Double: w.floating(v.as_double()); break;
    case Value::Kind::String: w.string(v.as_string()); break;
    case Value::Kind::Array:
      w.begin_array();
      for (const Value& e : v.as_array()) write(w, e);
      w.end_array();
      break;
    case Value::Kind::Object:
      w.begin_object();
      for (const Member& m : v.as_object()) {
        w.key(m.key);
        write(w, m.value);
      }
      w.end_object();
      break;
  }
}

Result<Value> Value::parse(std::string_view text) { return decode<Value>(text); }

std::string Value::write() const { return encode(*this); }

std::string Value::write_pretty() const { return encode_pretty(*this); }

bool Value::is_number() const {
  Kind k = kind();
  return k == Kind::Uint || k == Kind::Int || k == Kind::Double;
}

std::int64_t Value::as_i64() const {
  // Non-negative integers are stored as Uint even when built from a signed type, so a plain 5
  // takes this path.
  if (kind() == Kind::Uint) return static_cast<std::int64_t>(std::get<std::uint64_t>(v_));
  return std::get<std::int64_t>(v_);
}

double Value::as_double() const {
  switch (kind()) {
    case Kind::Uint: return static_cast<double>(std::get<std::uint64_t>(v_));
    case Kind::Int: return static_cast<double>(std::get<std::int64_t>(v_));
    // A value that is not a number ends here too, and std::get throws std::bad_variant_access.
    default: return std::get<double>(v_);
  }
}

const Value::Object& Value::as_object() const { return std::get<Object>(v_); }

Value::Object& Value::as_object() { return std::get<Object>(v_); }

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  // Linear search. The pointer returned points into the member vector, so adding members may
  // invalidate it.
  for (const Member& m : as_object()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

Value& Value::operator[](std::string_view key) {
  // This lets v["b"]["c"] = true build two levels: "b" is appended as null, then turned into an
  // object by the second call. On any other kind that is not an object, as_object() below throws.
  if (is_null()) v_ = Object{};
  if (Value* existing = find(key)) return *existing;
  return as_object().emplace_back(Member{std::string(key), Value()}).value;
}

void Value::push_back(Value element) {
  if (is_null()) v_ = Array{};
  as_array().push_back(std::move(element));
}

// Variants compare the held alternative first, so Uint 5 differs from Double 5.0. Objects compare
// as vectors, so member order counts.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace tavio::json
