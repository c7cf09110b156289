/*
 * Derives the quirks mode from the doctype at the front of the document. A missing doctype or one
 * not named html settles the answer at once; otherwise its public and system identifiers are run
 * through the tables below, some matched whole and some as prefixes, ignoring ASCII case. The
 * first rule that matches decides, from full quirks through limited quirks, and a doctype that
 * matches none gets no quirks.
 */
#include "html/document_mode.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavio::html {
namespace {

// Matched whole, not as prefixes: the public identifier "html" equals the last entry, while "HTML
// 4" does not and stays out of quirks mode.
constexpr std::array<std::string_view, 3> kQuirksPublicIds = {
    "-//W3O//DTD W3 HTML Strict 3.0//EN//", "-/W3C/DTD HTML 4.0 Transitional/EN", "HTML"};

// Checked whatever the public identifier is, so a match here wins over the limited quirks an XHTML
// 1.0 Transitional public identifier would give.
constexpr std::array<std::string_view, 1> kQuirksSystemIds = {
    "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"};

// Each entry ends in "//", so the language that follows, such as "EN", does not matter, yet "HTML
// 3.2//" does not cover "HTML 3.2 Final//", which needs its own entry. The array size must equal
// the number of entries: a spare slot would be an empty string, which is a prefix of every
// identifier, and every html doctype would turn to quirks.
constexpr std::array<std::string_view, 55> kQuirksPublicIdPrefixes = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

// Quirks without a system identifier, limited quirks with one.
constexpr std::array<std::string_view, 2> kQuirksWithoutSystemIdPrefixes = {"-//W3C//DTD HTML 4.01 Frameset//",
                                                                           "-//W3C//DTD HTML 4.01 Transitional//"};

// Limited quirks with or without a system identifier, unlike the HTML 4.01 pair above.
constexpr std::array<std::string_view, 2> kLimitedQuirksPublicIdPrefixes = {"-//W3C//DTD XHTML 1.0 Frameset//",
                                                                           "-//W3C//DTD XHTML 1.0 Transitional//"};

// Independent of the locale; bytes outside A to Z, those of UTF-8 sequences included, pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Identifiers compare ASCII case-insensitively.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Ranges of different length are unequal, so this never accepts a mere prefix.
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

template <size_t N>
bool is_one_of(std::string_view id, const std::array<std::string_view, N>& ids) {
  return std::ranges::any_of(ids, [&](std::string_view candidate) { return same_ignoring_case(id, candidate); });
}

template <size_t N>
bool starts_with_one_of(std::string_view id, const std::array<std::string_view, N>& prefixes) {
  // Cuts the identifier to the prefix's length and compares that part whole; an identifier shorter
  // than the prefix cannot match.
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) {
    return id.size() >= prefix.size() && same_ignoring_case(id.substr(0, prefix.size()), prefix);
  });
}

}  // namespace

QuirksMode browser_mode(const Node& document) {
  const Node* doctype = document.children.empty() ? nullptr : document.children.front().get();
  // The name is compared exactly, unlike the identifiers, so the tree must hold it in lower case.
  if (doctype == nullptr || doctype->kind != NodeKind::Doctype || doctype->name != "html") return QuirksMode::Quirks;
  const std::string& public_id = doctype->public_id;
  const std::string& system_id = doctype->system_id;
  // No table entry is empty, so the empty identifiers of a plain `<!DOCTYPE html>` match nothing
  // and fall through to the end.
  if (is_one_of(public_id, kQuirksPublicIds) || is_one_of(system_id, kQuirksSystemIds) ||
      starts_with_one_of(public_id, kQuirksPublicIdPrefixes)) {
    return QuirksMode::Quirks;
  }
  // HTML 4.01 Strict, "-//W3C//DTD HTML 4.01//EN", starts with neither prefix and goes on to no
  // quirks.
  if (starts_with_one_of(public_id, kQuirksWithoutSystemIdPrefixes)) {
    return system_id.empty() ? QuirksMode::Quirks : QuirksMode::LimitedQuirks;
  }
  if (starts_with_one_of(public_id, kLimitedQuirksPublicIdPrefixes)) return QuirksMode::LimitedQuirks;
  return QuirksMode::NoQuirks;
}

}  // namespace tavio::html
