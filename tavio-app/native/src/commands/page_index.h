#pragma once

#include "indexer/indexer.h"
#include "core/app_error.h"

namespace tavio::app {

struct AppState;

// index.db for the page cache, which does not use the bound folder.
AppResult<Indexer> open_page_index(AppState& state);

}  // namespace tavio::app
