/*
 * Pins down how records are decoded and encoded by running small sample structs through the public
 * entry points and comparing whole strings. The samples differ in their field marks, so together
 * they cover required, optional, defaulted and omitted fields, nesting, maps, lists and dynamic
 * values. Error cases go through one helper that flattens a result into text, which ties the
 * wording, line and column of a message together. A change to a message, to the moment an error is
 * noticed or to the order of a field table therefore shows up here. The tests share no state.
 */
#include "json/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tavio::json {
namespace {

// Two required strings followed by two optionals without a default. An object may leave the
// optionals out, but an array must hold all four elements.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::uint64_t> expires_at;
  std::optional<std::string> user_id;

  static constexpr std::string_view json_name = "Tokens";
  static constexpr auto json_fields() {
    return std::tuple{
        field("access_token", &Tokens::access_token).alt("accessToken"),
        field("refresh_token", &Tokens::refresh_token).alt("refreshToken"),
        field("expires_at", &Tokens::expires_at).alt("expiresIn"),
        field("user_id", &Tokens::user_id).alt("userId"),
    };
  }
  // Lets the tests compare whole records, including the difference between an absent optional and
  // a present one.
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

// The tokens member is itself a record, so its codec runs on the same reader and writer as the
// outer one.
struct Account {
  std::string email;
  Tokens tokens;
  std::optional<std::string> subdomain;

  static constexpr std::string_view json_name = "Account";
  static constexpr auto json_fields() {
    return std::tuple{
        field("email", &Account::email),
        field("tokens", &Account::tokens),
        field("subdomain", &Account::subdomain),
    };
  }
};

// Fields with defaults: `verbose` false and `note` none when left out.
struct Settings {
  // Required: it has neither a default nor an optional type, so leaving it out fails in both the
  // object and the array form.
  std::string url;
  bool verbose = false;
  std::optional<std::string> note;

  static constexpr std::string_view json_name = "Settings";
  static constexpr auto json_fields() {
    return std::tuple{
        field("url", &Settings::url),
        field("verbose", &Settings::verbose).defaulted(),
        field("note", &Settings::note).defaulted(),
    };
  }
};

// Defaults before a required field: an array form still needs that field.
struct Target {
  std::optional<std::string> label;
  std::optional<std::string> note;
  std::string host;

  static constexpr std::string_view json_name = "Target";
  static constexpr auto json_fields() {
    return std::tuple{
        field("label", &Target::label).defaulted(),
        field("note", &Target::note).defaulted(),
        field("host", &Target::host),
    };
  }
};

// With both fields none this encodes as {}, since write_member returns before writing the key.
struct Entry {
  std::optional<std::string> text;
  std::optional<bool> flag;

  static constexpr std::string_view json_name = "Entry";
  static constexpr auto json_fields() {
    return std::tuple{
        field("text", &Entry::text).omit_when_none(),
        field("flag", &Entry::flag).omit_when_none(),
    };
  }
};

// The extra member is neither optional nor defaulted, so its key must be present in an object even
// though a Value can hold null.
struct Document {
  std::uint32_t version = 0;
  std::optional<std::string> title;
  std::map<std::string, Entry> entries;
  std::vector<std::string> tags;
  Value extra;

  static constexpr std::string_view json_name = "Document";
  static constexpr auto json_fields() {
    return std::tuple{
        field("version", &Document::version),
        field("title", &Document::title).omit_when_none(),
        field("entries", &Document::entries),
        field("tags", &Document::tags),
        field("extra", &Document::extra),
    };
  }
};

// All fields are defaulted so that a test text can name a single key and fail for that number
// alone, not for a missing neighbour.
struct Numbers {
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  std::uint32_t u32 = 0;
  double f64 = 0;

  static constexpr std::string_view json_name = "Numbers";
  static constexpr auto json_fields() {
    return std::tuple{
        field("u64", &Numbers::u64).defaulted(),
        field("i64", &Numbers::i64).defaulted(),
        field("u32", &Numbers::u32).defaulted(),
        field("f64", &Numbers::f64).defaulted(),
    };
  }
};

// Gives "decoded" on success and the full error message otherwise, so one string comparison covers
// both outcomes. T cannot be deduced from the argument and must be named by the caller.
template <class T>
std::string failure(std::string_view text) {
  Result<T> r = decode<T>(text);
  if (r) return "decoded";
  return r.error().message();
}

TEST(Record, AlternativeKeysReadLikeTheFirstKeys) {
  Tokens snake = *decode<Tokens>(
      R"({"access_token":"a","refresh_token":"r","expires_at":900,"user_id":"u"})");
  // Both spellings lead find_field to the same index, so neither the key order nor the spelling
  // affects the result. Encoding writes the first key, which is why the camel-case input comes
  // back in snake case.
  Tokens camel =
      *decode<Tokens>(R"({"userId":"u","expiresIn":900,"refreshToken":"r","accessToken":"a"})");
  EXPECT_EQ(snake, camel);
  EXPECT_EQ(snake.expires_at, 900u);
  EXPECT_EQ(encode(camel),
            R"({"access_token":"a","refresh_token":"r","expires_at":900,"user_id":"u"})");
}

TEST(Record, ObjectFormFailures) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and point at the last byte read when the error was noticed. A missing
  // field is found after the closing brace: {"refresh_token":"r"} is 21 bytes long, hence column
  // 21. A repeated field is reported at the closing quote of the second key, column 33 in the
  // third case, and is named by its first key even when the alternative was used. An integer of
  // the wrong range is an invalid value, while 1e3 counts as floating point and is an invalid type
  // although it is whole.
  const Case cases[] = {
      {R"({"refresh_token":"r"})", "missing field `access_token` at line 1 column 21"},
      {R"({"access_token":"a"})", "missing field `refresh_token` at line 1 column 20"},
      {R"({"access_token":"a","accessToken":"b","refresh_token":"r"})",
       "duplicate field `access_token` at line 1 column 33"},
      // The repeat is refused before its (malformed) value is read.
      {R"({"user_id":null,"userId":})", "duplicate field `user_id` at line 1 column 24"},
      {R"({"access_token":null,"refresh_token":"r"})",
       "invalid type: null, expected a string at line 1 column 20"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 55"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":3600.5})",
       "invalid type: floating point `3600.5`, expected u64 at line 1 column 59"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":"3600"})",
       "invalid type: string \"3600\", expected u64 at line 1 column 59"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 56"},
      {"null", "invalid type: null, expected struct Tokens at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct Tokens at line 1 column 3"},
      {"7", "invalid type: integer `7`, expected struct Tokens at line 1 column 1"},
      {"{\n\"Access_token\":\"a\",\n\"refresh_token\":\"r\"\n}",
       "missing field `access_token` at line 4 column 1"},
      // A long string is described by its start only.
      {"\"" + std::string(100000, 's') + "\"",
       "invalid type: string \"" + std::string(128, 's') + "\u2026\", expected struct Tokens at line 1 column 100002"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure<Tokens>(c.text), c.message) << c.text;
  }
}

// Inner and outer records share one reader, so columns count from the start of the whole text: the
// closing bracket of the empty array is byte 24. The message names the record being read at that
// point, not Account.
TEST(Record, NestedRecordFailureNamesTheInnerRecord) {
  EXPECT_EQ(failure<Account>(R"({"email":"e","tokens":[]})"),
            "invalid length 0, expected struct Tokens with 4 elements at line 1 column 24");
  EXPECT_EQ(failure<Account>(R"({"email":"e","tokens":"t"})"),
            "invalid type: string \"t\", expected struct Tokens at line 1 column 25");
}

TEST(Record, ArrayForm) {
  struct Case {
    std::string_view text;
    std::string_view message;  // empty: decodes
  };
  // With two elements read, the check starts at index 2, expires_at, which has no default, so the
  // length reported is 2. A fifth element is refused before it is read, at its own first byte,
  // column 20. In the last case the comma is followed by the bracket, so the error comes from the
  // separator check and the element callback is not reached.
  const Case cases[] = {
      {R"(["a","r",null,null])", ""},
      {R"(["a","r",5,"u"])", ""},
      // Optional fields without a default must be present in the array form.
      {R"(["a","r"])", "invalid length 2, expected struct Tokens with 4 elements at line 1 column 9"},
      {R"(["a"])", "invalid length 1, expected struct Tokens with 4 elements at line 1 column 5"},
      {"[]", "invalid length 0, expected struct Tokens with 4 elements at line 1 column 2"},
      {R"(["a","r",null,null,1])", "trailing characters at line 1 column 20"},
      {R"(["a","r",null,null,])", "trailing comma at line 1 column 20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure<Tokens>(c.text), c.message.empty() ? "decoded" : c.message) << c.text;
  }
}

TEST(Record, DefaultsApplyWhenLeftOut) {
  // The defaults are the member initialisers: decode starts from a value-initialised record, and
  // absent fields are left untouched.
  Settings s = *decode<Settings>(R"({"url":"u"})");
  EXPECT_FALSE(s.verbose);
  EXPECT_FALSE(s.note);

  // The array may stop after url because both later fields are defaulted.
  s = *decode<Settings>(R"(["u"])");
  EXPECT_EQ(s.url, "u");
  EXPECT_FALSE(s.verbose);

  s = *decode<Settings>(R"(["u",true])");
  EXPECT_TRUE(s.verbose);
  EXPECT_FALSE(s.note);

  s = *decode<Settings>(R"({"url":"u","note":null})");
  EXPECT_FALSE(s.note);

  // A default does not make a non-optional field nullable.
  EXPECT_EQ(failure<Settings>(R"({"url":"u","verbose":null})"),
            "invalid type: null, expected a boolean at line 1 column 25");
  // The first field has no default, so an empty array already fails at position 0.
  EXPECT_EQ(failure<Settings>("[]"),
            "invalid length 0, expected struct Settings with 3 elements at line 1 column 2");
  EXPECT_EQ(failure<Settings>(R"({"verbose":true})"), "missing field `url` at line 1 column 16");
}

// For [] the check walks from index 0 past label and note to host at index 2; for ["a",null] it
// starts at 2. All three texts thus report length 2. The comparison stops before the position,
// which differs with the length of the text.
TEST(Record, ShortArrayNamesThePositionOfTheFirstFieldWithoutDefault) {
  for (std::string_view text : {"[]", R"(["a"])", R"(["a",null])"}) {
    EXPECT_TRUE(failure<Target>(text).starts_with("invalid length 2, expected struct Target with 3 elements"))
        << text << ": " << failure<Target>(text);
  }
  auto target = decode<Target>(R"([null,"n","h"])");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host, "h");
  EXPECT_EQ(target->note, "n");
}

TEST(Record, IntegerRanges) {
  struct Case {
    std::string_view text;
    std::string_view message;  // empty: decodes
  };
  // The cases sit on both sides of each limit. The number 9223372036854775808 still fits an
  // unsigned 64-bit value, so for i64 it is an integer out of range; one below the i64 minimum
  // fits neither integer kind and is described as a double, rounded to -9223372036854775808.0. For
  // u64, -0 must be scanned as an unsigned zero, because read_integer refuses the other two kinds
  // for unsigned types. A double field also takes a plain integer such as 3.
  const Case cases[] = {
      {R"({"u64":18446744073709551615})", ""},
      {R"({"u64":0})", ""},
      {R"({"u64":-0})", ""},
      {R"({"u64":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 27"},
      {R"({"i64":-9223372036854775808})", ""},
      {R"({"i64":9223372036854775807})", ""},
      {R"({"i64":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 26"},
      {R"({"i64":-9223372036854775809})",
       "invalid type: floating point `-9223372036854775808.0`, expected i64 at line 1 column 27"},
      {R"({"u32":4294967295})", ""},
      {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
      {R"({"u32":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {R"({"u32":true})", "invalid type: boolean `true`, expected u32 at line 1 column 11"},
      {R"({"f64":3})", ""},
      {R"({"f64":-2.5e-3})", ""},
      {R"({"f64":1e999})", "number out of range at line 1 column 12"},
      {R"({"f64":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure<Numbers>(c.text), c.message.empty() ? "decoded" : c.message) << c.text;
  }
  Numbers n = *decode<Numbers>(R"({"u64":18446744073709551615,"i64":-9223372036854775808,"f64":-2.5e-3})");
  EXPECT_EQ(n.u64, UINT64_MAX);
  EXPECT_EQ(n.i64, INT64_MIN);
  EXPECT_DOUBLE_EQ(n.f64, -0.0025);
  // The untouched u32 is still written as 0: defaulted() affects reading, not writing.
  EXPECT_EQ(encode(n), R"({"u64":18446744073709551615,"i64":-9223372036854775808,"u32":0,"f64":-0.0025})");
}

TEST(Record, MapsListsAndPassthrough) {
  const std::string text =
      R"({"version":3,"entries":{"/a":{"text":"x"},"/b":{},"/a":{"flag":false}},)"
      R"("tags":["t1","t2"],"extra":{"k":[1,-2,0.5,"s",null,true]}})";
  Document d = *decode<Document>(text);
  EXPECT_EQ(d.version, 3u);
  // Checked first because operator[] below would insert an empty entry for a key that is not
  // there.
  ASSERT_EQ(d.entries.size(), 2u);
  // A repeated map member keeps its last value.
  EXPECT_FALSE(d.entries["/a"].text);
  // Comparing with false also requires the flag to be present; none would not equal false.
  EXPECT_EQ(d.entries["/a"].flag, false);
  EXPECT_EQ(d.tags, (std::vector<std::string>{"t1", "t2"}));
  // The nested value must come back unchanged, with integers, the fraction and null still
  // distinct.
  EXPECT_EQ(d.extra.write(), R"({"k":[1,-2,0.5,"s",null,true]})");

  // None values marked omit_when_none are left out; false stays false.
  EXPECT_EQ(encode(d),
            R"({"version":3,"entries":{"/a":{"flag":false},"/b":{}},"tags":["t1","t2"],)"
            R"("extra":{"k":[1,-2,0.5,"s",null,true]}})");

  // A container of the wrong type is reported at its opening bracket, here byte 24, before its
  // contents are looked at.
  EXPECT_EQ(failure<Document>(R"({"version":1,"entries":[],"tags":[],"extra":0})"),
            "invalid type: sequence, expected a map at line 1 column 24");
  EXPECT_EQ(failure<Document>(R"({"version":1,"entries":{},"tags":null,"extra":0})"),
            "invalid type: null, expected a sequence at line 1 column 37");
  EXPECT_EQ(failure<Document>(R"({"version":1,"entries":{},"tags":[1],"extra":0})"),
            "invalid type: integer `1`, expected a string at line 1 column 35");
  EXPECT_EQ(failure<Document>(R"({"version":1,"entries":{},"tags":[]})"),
            "missing field `extra` at line 1 column 36");
}

TEST(Record, UnorderedMapReadsAndWrites) {
  using Chunks = std::unordered_map<std::string, std::uint64_t>;
  // The second "a" replaces the first through insert_or_assign, so a repeated map key is no error,
  // unlike a repeated record field.
  Chunks c = *decode<Chunks>(R"({"a":1,"b":2,"a":3})");
  EXPECT_EQ(c, (Chunks{{"a", 3}, {"b", 2}}));
  // A single member keeps the expected text independent of the iteration order, which an unordered
  // map does not fix.
  EXPECT_EQ(encode(Chunks{{"k", 1}}), R"({"k":1})");
}

TEST(Record, UnknownKeysAreSkippedAtAnyDepth) {
  // 200 levels exceed kMaxDepth, 127, so this would fail if the skipped value were decoded or
  // counted against that limit.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  // The known key stands between two unknown ones, so skipping has to stop exactly at the end of
  // the first value for url to be read.
  std::string text = R"({"skip":)" + deep + R"(,"url":"u","more":{"a":[{"b":null}],"c":"\u00e9"}})";
  Result<Settings> s = decode<Settings>(text);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->url, "u");
  // A skipped value must still be well-formed.
  EXPECT_EQ(failure<Settings>(R"({"skip":[1,2}],"url":"u"})"),
            "expected `,` or `]` at line 1 column 13");
}

TEST(Record, ComposedRoundTrip) {
  Account a;
  a.email = "me@example.com";
  // The quote and the backslash need escaping on writing and must be restored on reading. The
  // empty user_id is written as null, since it is not marked omit_when_none, and null reads back
  // as none.
  a.tokens = Tokens{"acc\"ess", "ref\\resh", 1700000000, std::nullopt};
  std::string text = encode(a);
  EXPECT_EQ(text,
            R"({"email":"me@example.com","tokens":{"access_token":"acc\"ess",)"
            R"("refresh_token":"ref\\resh","expires_at":1700000000,"user_id":null},"subdomain":null})");
  Account back = *decode<Account>(text);
  // Members are compared one by one because Account, unlike Tokens, declares no equality operator.
  EXPECT_EQ(back.tokens, a.tokens);
  EXPECT_EQ(back.email, a.email);
  EXPECT_FALSE(back.subdomain);
}

TEST(Record, PrettyLayout) {
  Account a;
  a.email = "me@example.com";
  a.tokens = Tokens{"a", "r", 42, "u1"};
  EXPECT_EQ(encode_pretty(a),
            "{\n"
            "  \"email\": \"me@example.com\",\n"
            "  \"tokens\": {\n"
            "    \"access_token\": \"a\",\n"
            "    \"refresh_token\": \"r\",\n"
            "    \"expires_at\": 42,\n"
            "    \"user_id\": \"u1\"\n"
            "  },\n"
            "  \"subdomain\": null\n"
            "}");

  Settings s;
  // Holds a single backslash, which JSON writes as two; the expected literal below doubles these
  // again for C++.
  s.url = "C:\\Sites";
  EXPECT_EQ(encode_pretty(s),
            "{\n"
            "  \"url\": \"C:\\\\Sites\",\n"
            "  \"verbose\": false,\n"
            "  \"note\": null\n"
            "}");
}

TEST(Record, DynamicValueConversions) {
  Value args = Value::object();
  args["url"] = "u";
  args["verbose"] = true;
  // The value is written as compact text and decoded from that, so the usual presence rules apply
  // and the absent note becomes none.
  Result<Settings> s = from_value<Settings>(args);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->verbose);
  Value back = to_value(*s);
  // Members come out in field-table order, url, verbose, note, which is not alphabetical, so the
  // dynamic value has to keep the order it was parsed in.
  EXPECT_EQ(back.write(), R"({"url":"u","verbose":true,"note":null})");
  // An empty object is written as {}, and the missing field is noticed at its closing brace,
  // column 2.
  EXPECT_EQ(from_value<Settings>(Value::object()).error().message(),
            "missing field `url` at line 1 column 2");
}

}  // namespace
}  // namespace tavio::json
