/*
 * Warns about files whose keys keep them from being uploaded, each path or pair of paths once
 * while the process runs. Both functions put full paths into a function-local static ReportedOnce,
 * whose set insert, made under a mutex, decides whether the warning is new. The two registries are
 * separate, so a file named in a twin warning can still get one for a refused key.
 */
#include "indexer/key_twins.h"

#include <set>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "indexer/key_path.h"
#include "text/quote.h"

namespace tavio {
namespace {

template <class Reported>
class ReportedOnce {
 public:
  // Whether it is new; it is not new the next time.
  bool first_time(Reported reported) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    return reported_.insert(std::move(reported)).second;
  }

 private:
  Mutex mutex_;
  std::set<Reported> reported_ GUARDED_BY(mutex_);
};

}  // namespace

void report_key_twins(const std::filesystem::path& root, std::string_view kept, std::string_view skipped,
                      std::string_view key) {
  static ReportedOnce<std::pair<std::string, std::string>> reported;
  std::string kept_path = (root / kept).native();
  std::string skipped_path = (root / skipped).native();
  // Quoted before first_time, which is handed the paths by move: they can't be read after that
  // call.
  const std::string kept_name = quote_name(kept_path);
  const std::string skipped_name = quote_name(skipped_path);
  if (!reported.first_time({std::move(kept_path), std::move(skipped_path)})) return;
  log::warn(kIndexerLog, "Files {} and {} have the same key {}: only the first is uploaded", kept_name, skipped_name,
            quote_text(key));
}

bool key_refused(const std::filesystem::path& path, std::string_view key) {
  static ReportedOnce<std::string> reported;
  auto sendable = check_upload_key(key);
  if (sendable) return false;
  // A repeat silences only the warning; the caller still gets true.
  if (reported.first_time(path.native())) {
    log::warn(kIndexerLog, "File {} cannot be uploaded: {}", quote_name(path.native()), sendable.error().message());
  }
  return true;
}

}  // namespace tavio
