#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/local_source_update.h"
#include "schema/chunk_manifest.h"

namespace tavio::app {

// Applies the updates of one source file to its text. An update whose
// element the manifest places in this file is spliced at the recorded byte
// range while that range still holds the old text exactly; any other is
// applied where its old text occurs exactly once (non-overlapping, from the
// left). Each update that cannot be applied adds a line to `errors`,
// prefixed with `path`. `manifest` may be null.
std::string apply_source_updates(std::string text, std::string_view path,
                                 const std::vector<const api::LocalSourceUpdate*>& updates,
                                 const ChunkManifest* manifest, std::vector<std::string>& errors);

}  // namespace tavio::app
