#pragma once

#include <cstddef>
#include <string_view>

namespace tavio::html {

// Whether the HTML parser could nest the document's elements deeper than
// `limit`, judged by one pass over its tags without parsing it: the parser
// takes time quadratic in the depth. Errs towards yes: markup that opens
// elements it never closes may be judged deeper than it parses.
bool nests_deeper_than(std::string_view html, std::size_t limit);

}  // namespace tavio::html
