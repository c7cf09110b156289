#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// Wildcard patterns over whole relative paths. Letter case matters; `*`
// matches any run of characters and `?` any one character, "/" included;
// `**` next to "/" (or at either end) spans any number of folders, so
// `**/a` matches "a" and "x/y/a" and `a/**/b` matches "a/b"; `[a-z]`,
// `[!a]` and `[^a]` are character classes; `{a,b}` are alternatives (not
// nested). A backslash stands for "/", it escapes nothing.
//
// Matching runs the compiled pattern as a set of states over the path, so
// its cost stays proportional to path length times pattern length.
namespace tavio {

class Glob {
 public:
  // Fails with a message that names the pattern.
  static Result<Glob> compile(std::string_view pattern);

  // True when the pattern matches all of `path`.
  bool matches(std::string_view path) const;
  bool matches(std::u32string_view path) const;

  const std::string& pattern() const { return pattern_; }

 private:
  enum class Op : unsigned char { Char, Any, Class, Split, Jump, Match };
  struct Inst {
    Op op;
    char32_t ch = 0;  // Char
    size_t x = 0;     // Class index, Split/Jump target
    size_t y = 0;     // second Split target
  };
  struct CharClass {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool contains(char32_t c) const;
  };

  std::string pattern_;
  std::vector<Inst> program_;
  std::vector<CharClass> classes_;

  friend class GlobCompiler;
};

// Several patterns tested together: a path matches the set when any one
// pattern matches it.
class GlobSet {
 public:
  // The first pattern that does not compile ends it with that error.
  static Result<GlobSet> compile(const std::vector<std::string>& patterns);

  bool matches(std::string_view path) const;

 private:
  std::vector<Glob> globs_;
};

// Code points of UTF-8 text; each byte of an invalid sequence becomes a value
// above U+10FFFF, so it only ever matches the same byte in a pattern.
std::u32string decode_utf8(std::string_view text);

}  // namespace tavio
