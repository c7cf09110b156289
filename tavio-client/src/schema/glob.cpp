/*
 * Compiles wildcard patterns into small instruction lists and runs them over paths without
 * backtracking. Glob::compile stores the pattern and hands the glob to GlobCompiler, which appends
 * to its program and classes while moving through the decoded pattern. Glob::matches keeps the set
 * of instructions that could come next and advances it one code point at a time. Pattern and path
 * both go through decode_utf8, so they are compared in the same units.
 */
#include "schema/glob.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <limits>

#include "text/quote.h"

namespace tavio {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT may step over several bytes of a broken sequence, so the position goes back to just
    // after the first. That byte becomes 0x110000 plus its value, 0x1100FF for 0xFF, and the next
    // one is tried afresh.
    if (c < 0) {
      out.push_back(static_cast<char32_t>(0x110000 + bytes[start]));
      i = start + 1;
    } else {
      out.push_back(static_cast<char32_t>(c));
    }
  }
  return out;
}

bool Glob::CharClass::contains(char32_t c) const {
  bool in_range = false;
  for (const auto& [lo, hi] : ranges) {
    if (c >= lo && c <= hi) {
      in_range = true;
      break;
    }
  }
  return in_range != negated;
}

// Turns the pattern into a small program of character tests and jumps, the
// way a Thompson-style regular expression compiler does.
class GlobCompiler {
 public:
  explicit GlobCompiler(Glob& glob) : glob_(glob), p_(decode_utf8(glob.pattern_)) {}

  Result<void> run() {
    TRY(sequence(false));
    emit({Glob::Op::Match});
    return {};
  }

 private:
  using Op = Glob::Op;

  static constexpr char32_t kSeparator = U'/';

  static char32_t literal(char32_t c) { return c == U'\\' ? kSeparator : c; }

  size_t emit(Glob::Inst inst) {
    glob_.program_.push_back(inst);
    return glob_.program_.size() - 1;
  }
  size_t here() const { return glob_.program_.size(); }
  // The reference holds only until the next emit, which may move the program. Jumps are therefore
  // kept as indexes and filled in later.
  Glob::Inst& at(size_t pc) { return glob_.program_[pc]; }

  std::unexpected<Error> error(std::string_view what) const {
    return fail(fmt::format("Invalid glob pattern {}: {}", quote_text(glob_.pattern_), what));
  }

  // Outside braces a comma or a closing brace is an ordinary character.
  bool ends_sequence(size_t j, bool in_braces) const {
    return j == p_.size() || (in_braces && (p_[j] == U',' || p_[j] == U'}'));
  }

  // Any run of characters: loop over Any.
  void star() {
    // Starting at 0 this gives 0 Split(1, 3), 1 Any, 2 Jump 0, and 3 is whatever follows.
    size_t split = emit({Op::Split});
    emit({Op::Any});
    emit({Op::Jump, 0, split});
    at(split).x = split + 1;
    at(split).y = here();
  }

  // Zero or more whole folders: nothing, or any run ending in "/".
  void folders() {
    size_t split = emit({Op::Split});
    star();
    emit({Op::Char, kSeparator});
    at(split).x = split + 1;
    at(split).y = here();
  }

  // Reads up to the end of the pattern, or in braces up to "," or "}".
  Result<void> sequence(bool in_braces) {
    const size_t start = i_;
    while (!ends_sequence(i_, in_braces)) {
      char32_t c = p_[i_];
      if (c == U'*') {
        size_t run_end = i_;
        while (run_end < p_.size() && p_[run_end] == U'*') ++run_end;
        bool whole_folders = run_end - i_ >= 2 && (i_ == start || literal(p_[i_ - 1]) == kSeparator);
        i_ = run_end;
        if (whole_folders && !ends_sequence(i_, in_braces) && literal(p_[i_]) == kSeparator) {
          ++i_;
          folders();
        } else {
          star();
        }
      } else if (c == U'?') {
        ++i_;
        emit({Op::Any});
      } else if (c == U'[') {
        TRY(char_class());
      } else if (c == U'{') {
        if (in_braces) return error("nested alternatives are not allowed");
        TRY(alternatives());
      } else {
        ++i_;
        emit({Op::Char, literal(c)});
      }
    }
    return {};
  }

  // At "{": each branch but the last is entered through a Split whose other
  // arm leads to the next branch; every branch jumps to the common end.
  Result<void> alternatives() {
    ++i_;
    std::vector<size_t> jumps_to_end;
    while (true) {
      // From 0, {a,b} becomes 0 Split(1, 3), 1 Char a, 2 Jump 5, 3 Jump 4, 4 Char b, and 5 is the
      // common end.
      size_t split = emit({Op::Split});
      at(split).x = split + 1;
      TRY(sequence(true));
      if (i_ == p_.size()) return error("unclosed alternatives, missing '}'");
      if (p_[i_] == U'}') {
        // The last branch needs no choice: its Split becomes a plain step.
        at(split) = {Op::Jump, 0, split + 1};
        break;
      }
      ++i_;  // ","
      jumps_to_end.push_back(emit({Op::Jump}));
      at(split).y = here();
    }
    ++i_;  // "}"
    for (size_t jump : jumps_to_end) at(jump).x = here();
    return {};
  }

  // At "[": "!" or "^" negates, a "]" right after the opening (and negation)
  // is a member, "-" between two members makes a range.
  Result<void> char_class() {
    size_t j = i_ + 1;
    Glob::CharClass cls;
    if (j < p_.size() && (p_[j] == U'!' || p_[j] == U'^')) {
      cls.negated = true;
      ++j;
    }
    bool first = true;
    while (true) {
      if (j == p_.size()) return error("unclosed character class, missing ']'");
      if (p_[j] == U']' && !first) break;
      first = false;
      char32_t lo = literal(p_[j]);
      // A "-" right before "]" makes no range, so [a-] holds the letter and the dash.
      if (j + 2 < p_.size() && p_[j + 1] == U'-' && p_[j + 2] != U']') {
        char32_t hi = literal(p_[j + 2]);
        if (lo > hi) return error("invalid character range");
        cls.ranges.emplace_back(lo, hi);
        j += 3;
      } else {
        cls.ranges.emplace_back(lo, lo);
        ++j;
      }
    }
    i_ = j + 1;
    glob_.classes_.push_back(std::move(cls));
    emit({Op::Class, 0, glob_.classes_.size() - 1});
    return {};
  }

  Glob& glob_;
  std::u32string p_;
  size_t i_ = 0;
};

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  // GlobCompiler decodes the pattern from the glob, so it has to be stored before compiling.
  glob.pattern_ = std::string(pattern);
  TRY(GlobCompiler(glob).run());
  return glob;
}

bool Glob::matches(std::string_view path) const { return matches(std::u32string_view(decode_utf8(path))); }

bool Glob::matches(std::u32string_view path) const {
  constexpr size_t kNever = std::numeric_limits<size_t>::max();
  std::vector<size_t> current, next, pending;
  // Holds the step at which each instruction was last added. Each enters a state list at most once
  // per step, so a list never outgrows the program.
  std::vector<size_t> added_at(program_.size(), kNever);

  // Adds `pc` and everything reachable from it without reading a character.
  auto add = [&](std::vector<size_t>& states, size_t pc, size_t step) {
    pending.push_back(pc);
    while (!pending.empty()) {
      size_t s = pending.back();
      pending.pop_back();
      if (added_at[s] == step) continue;
      added_at[s] = step;
      const Inst& inst = program_[s];
      if (inst.op == Op::Jump) {
        pending.push_back(inst.x);
      } else if (inst.op == Op::Split) {
        pending.push_back(inst.y);
        pending.push_back(inst.x);
      } else {
        states.push_back(s);
      }
    }
  };

  add(current, 0, 0);
  for (size_t k = 0; k < path.size(); ++k) {
    const char32_t c = path[k];
    next.clear();
    for (size_t s : current) {
      const Inst& inst = program_[s];
      // Match takes no character, so it drops out while some of the path is left. As it is the
      // last instruction, s + 1 stays within the program.
      bool taken = (inst.op == Op::Any) || (inst.op == Op::Char && inst.ch == c) ||
                   (inst.op == Op::Class && classes_[inst.x].contains(c));
      if (taken) add(next, s + 1, k + 1);
    }
    current.swap(next);
    if (current.empty()) return false;
  }
  // Match counts only in the set left after the last character, so a pattern that covers just the
  // beginning of a path fails. An empty path gets here with the states reachable from 0.
  for (size_t s : current) {
    if (program_[s].op == Op::Match) return true;
  }
  return false;
}

Result<GlobSet> GlobSet::compile(const std::vector<std::string>& patterns) {
  GlobSet set;
  for (const auto& pattern : patterns) {
    auto glob = TRY(Glob::compile(pattern));
    set.globs_.push_back(std::move(glob));
  }
  return set;
}

bool GlobSet::matches(std::string_view path) const {
  if (globs_.empty()) return false;
  // Decoded once here, so the globs share the result instead of each decoding the path again.
  std::u32string decoded = decode_utf8(path);
  for (const auto& glob : globs_) {
    if (glob.matches(std::u32string_view(decoded))) return true;
  }
  return false;
}

}  // namespace tavio
