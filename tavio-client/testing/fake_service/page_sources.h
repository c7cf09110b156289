#pragma once

#include <map>
#include <string>
#include <vector>

#include "fake_service/state.h"

namespace tavio::testing::fake {

// The site's Markdown sources, text by file key.
std::map<std::string, std::string> markdown_sources(const Site& site);

// An element of a stored page and the block text it was made on.
struct ElementBasis {
  std::string id;
  std::string text;
};

// The elements of the page that a build made of `built_text`, in order:
// each was made on its block's text, or on the text `pushed` gives for its
// id since a push changed it.
std::vector<ElementBasis> element_bases(const std::string& source_key, const std::string& built_text,
                                        const ElementTexts& pushed);

// The built page, with the content of the stored page kept for every
// element whose basis reads as a block of the new text, wherever the block
// now stands: an edit the client pushed outlives the build. A stored page
// the parser refuses is not kept.
std::string keep_unchanged_sections(const std::string& built_page, const std::string& source_key,
                                    const std::string& new_text, const std::string& stored_page,
                                    const std::vector<ElementBasis>& stored_bases);

// Notes what each element that `pushed_page` changes in the stored page was
// made on, before the pushed page replaces it: the text its block reads now,
// as the client edits the newest copy. An element that holds the rendering
// of an older text of its block is that text's stale copy, and one that
// cannot be placed on a block keeps what it had: the next build replaces
// them.
void note_pushed_elements(Site& site, const std::string& page_path, const std::string& pushed_page);

}  // namespace tavio::testing::fake
