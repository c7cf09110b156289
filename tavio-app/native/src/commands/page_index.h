#pragma once

#include "indexer/indexer.h"
#include "core/app_error.h"

namespace tavio::app {

struct AppState;

// index.db for the page cache, opened over the bound folder, or over "."
// when none is bound (the cache does not use the folder).
AppResult<Indexer> open_page_index(AppState& state);

}  // namespace tavio::app
