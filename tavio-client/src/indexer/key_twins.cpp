#include "indexer/key_twins.h"

#include <set>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/mutex.h"
#include "text/quote.h"

namespace tavio {
namespace {

class ReportedPairs {
 public:
  // Whether the pair is new; it is not new the next time.
  bool first_time(std::string kept, std::string skipped) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    return pairs_.emplace(std::move(kept), std::move(skipped)).second;
  }

 private:
  Mutex mutex_;
  std::set<std::pair<std::string, std::string>> pairs_ GUARDED_BY(mutex_);
};

}  // namespace

void report_key_twins(const std::filesystem::path& root, std::string_view kept, std::string_view skipped,
                      std::string_view key) {
  static ReportedPairs reported;
  std::string kept_path = (root / kept).native();
  std::string skipped_path = (root / skipped).native();
  const std::string kept_name = quote_name(kept_path);
  const std::string skipped_name = quote_name(skipped_path);
  if (!reported.first_time(std::move(kept_path), std::move(skipped_path))) return;
  log::warn(kIndexerLog, "Files {} and {} have the same key {}: only the first is uploaded", kept_name, skipped_name,
            quote_text(key));
}

}  // namespace tavio
