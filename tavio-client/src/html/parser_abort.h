#pragma once

#include <string_view>

namespace tavio::html {

// Whether Debian's gumbo 0.10.1 could abort the process on the document.
// When it resets its insertion mode it takes an SVG or MathML element named
// like an HTML table part, select, template, frameset or html for the HTML
// one, and a mode whose elements are not open can then pop the stack empty
// into a failing assertion. Judged by one pass over the tags without
// parsing; errs towards yes: true wherever such an element could be made,
// and wherever the pass cannot follow the parser through SVG or MathML.
bool may_abort_parser(std::string_view html);

}  // namespace tavio::html
