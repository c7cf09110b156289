#pragma once

#include "base/error.h"
#include "db/sqlite.h"

namespace tavio {

// Creates the tables and indexes of index.db where missing and repairs what
// older databases lack: the `synced_at` column and keys that differ only in
// case. Safe to run on every open.
Result<void> apply_index_schema(db::Connection& conn);

}  // namespace tavio
