#pragma once

#include <cstdint>
#include <optional>

#include "base/error.h"

namespace tavio {

// The one clock of the index: the system clock in whole Unix seconds. A
// clock set before 1970 is an error, so that no write stores a time that
// makes no sense.
Result<int64_t> unix_now();

// The time a file's sync mark records: the same clock, 0 before 1970, so
// that a mark never fails for the clock.
int64_t sync_mark_now();

// The second a row is indexed in, by the clock the file system stamps
// modification times with (a coarse one, which can lag the fine clock by a
// tick); before 1970 it is 0, which makes every row it marks look racy.
int64_t index_second_now();

// Whether a file's stored row still describes it without a read: same
// modification second and size, and that second older than the one the row
// was indexed in. A row indexed within its file's second is racily clean: a
// write later in that second leaves both as they are, so its file is hashed
// again. Rows of older clients, with no indexing second, are hashed once.
inline bool unchanged_since_indexed(int64_t stored_mtime, int64_t stored_size, std::optional<int64_t> indexed_at,
                                    int64_t mtime, int64_t size) {
  return stored_mtime == mtime && stored_size == size && indexed_at && stored_mtime < *indexed_at;
}

// The failure for any time before 1970.
Error before_epoch_error();

}  // namespace tavio
