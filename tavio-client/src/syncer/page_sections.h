#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavio {

// The payload of the error of a rewrite that would parse back as another
// tree outside the replaced elements, or of a page the parser read in
// another mode than a browser does: the page is better left as it is.
struct RewriteDoesNotReadBack {};

// For every (id, html) entry, the content of the page's first element whose
// id attribute equals id becomes html. Returns the whole new document, or
// nothing when no element changed; fails where the page or an html would
// be refused by the parser, and with RewriteDoesNotReadBack where the new
// document would not parse back to the same tree outside the replaced
// elements, or the page's doctype gives it another mode in a browser than
// the parser gave it. Pages that cannot contain any of the ids are not
// parsed.
Result<std::optional<std::string>> replace_sections_by_id(std::string_view page_html,
                                                          const std::map<std::string, std::string>& sections);

// A page rewritten by replace_sections_by_id, with the ids whose element held
// other content than it was expected to before it was replaced, and whether
// any section was replaced (else only stretches moved).
struct ReplacedSections {
  std::string html;
  std::vector<std::string> unexpected;
  bool replaced_sections = false;
};

// The stretch of a source an element stands for, as its data-source-start
// and data-source-end attributes read.
struct SourceStretch {
  std::string start;
  std::string end;
  friend auto operator<=>(const SourceStretch&, const SourceStretch&) = default;
};

// How an edit of `file` moved the stretches of its blocks: an element of
// that data-source-file whose stretch is a key of `moved` gets its value.
struct MovedStretches {
  std::string file;
  std::map<SourceStretch, SourceStretch> moved;
};

// As replace_sections_by_id; `expected` gives, for some ids, the HTML their
// element should hold before the replacement, compared as parsed. The
// elements' stretches move before the sections are replaced, so the new
// content is put in as it is.
Result<std::optional<ReplacedSections>> replace_sections_by_id(std::string_view page_html,
                                                               const std::map<std::string, std::string>& sections,
                                                               const std::map<std::string, std::string>& expected,
                                                               const MovedStretches& stretches);

// The content of the first element of each of the ids that the page holds,
// serialised; ids it lacks are left out.
Result<std::map<std::string, std::string>> section_contents(std::string_view page_html,
                                                            const std::set<std::string>& ids);

}  // namespace tavio
