#pragma once

#include <string_view>

namespace tavio {

// The text after a metadata block at its very beginning: a "---" line up to
// a closing "---" or "..." line, or a "+++" line up to a closing "+++" line.
// The first line inside may not be blank (that is a thematic break instead).
// Text without such a block is returned whole.
std::string_view skip_metadata_block(std::string_view text);

}  // namespace tavio
