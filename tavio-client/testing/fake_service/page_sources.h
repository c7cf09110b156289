#pragma once

#include <map>
#include <string>

#include "fake_service/state.h"

namespace tavio::testing::fake {

// The site's Markdown sources, text by file key.
std::map<std::string, std::string> markdown_sources(const Site& site);

// The built page, with the content of the stored page kept for every
// block that reads the same in the new text as in the text the stored
// page's build was made from, wherever the block now stands: an edit the
// client pushed outlives the build. A stored page the parser refuses is not
// kept.
std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::string& stored_text);

}  // namespace tavio::testing::fake
