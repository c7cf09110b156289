#pragma once

#include <map>
#include <string>

#include "fake_service/state.h"

namespace tavio::testing::fake {

// The site's Markdown sources, text by file key.
std::map<std::string, std::string> markdown_sources(const Site& site);

// Notes the text of the source that `page_path` is built from, as the
// service holds it now: the text that the page's stored copy belongs to.
void note_page_source(Site& site, const std::string& page_path);

// The built page, with the content of the stored page kept for every
// element whose chunk reads the same in the new text as in the text the
// stored page belongs to: an edit the client pushed outlives the build. A
// stored page the parser refuses is not kept.
std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::string& stored_text);

}  // namespace tavio::testing::fake
