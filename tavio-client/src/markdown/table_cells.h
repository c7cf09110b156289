#pragma once

#include <cstdint>
#include <string_view>

namespace tavio {

// An upper bound of the table cells the parser builds for the text: a table
// row gets as many cells as the table's delimiter row has columns, however
// few it writes, so a short text can hold millions of them. Counted from the
// lines alone, without parsing.
std::uint64_t table_cells_upper_bound(std::string_view markdown);

}  // namespace tavio
