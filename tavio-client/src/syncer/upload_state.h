#pragma once

#include <atomic>
#include <cstddef>

namespace tavio {

// Upload counters of one Syncer, read by the build trigger without a lock.
// Only the full sync changes them, always by atomic additions and
// subtractions.
struct UploadState {
  // Files taken up for upload and not yet handed to an upload call.
  std::atomic<std::size_t> pending{0};
  // Files handed to an upload call whose outcome has not been taken back.
  std::atomic<std::size_t> in_flight{0};
  // Markdown and text files uploaded so far: their edits reach the pages
  // only through a build.
  std::atomic<std::size_t> text_sources_sent{0};

  // Reads `pending` first and `in_flight` only when it is 0; no snapshot.
  bool has_active() const { return pending.load() != 0 || in_flight.load() != 0; }
};

}  // namespace tavio
