#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/mutex.h"
#include "bridge/channels.h"
#include "json/value.h"
#include "core/worker_pool.h"
#include "shell/invocation.h"
#include "updater/updater.h"

namespace tavio::app {

// Locking: `resources_` and `last_rid_` are protected by mutex_; each
// resource's `busy` is held over its download or install, never with mutex_.

// The page's updater commands over the self-updater. A pending update found
// by `check` is a resource of the page, named by its resource id (`rid`),
// until `plugin:resources|close` drops it.
class UpdaterPlugin {
 public:
  // `updater` may be null: every updater command then fails.
  UpdaterPlugin(std::shared_ptr<Updater> updater, WorkerPool& pool, Channels& channels);

  // Runs one updater command (`check`, `download`, `install`,
  // `download_and_install` of plugin:updater) on the worker pool.
  void run(std::string_view command, const std::string& window, const json::Value& args,
           std::function<void(Reply)> respond);

  // plugin:resources|close {rid}
  Reply close(const json::Value& args);

 private:
  struct Pending {
    explicit Pending(std::unique_ptr<PendingUpdate> offered) : update(std::move(offered)) {}

    Mutex busy;  // one download or install at a time
    std::unique_ptr<PendingUpdate> update PT_GUARDED_BY(busy);
  };

  // What a command on a pending update names: the update, and the channel
  // its download progress goes to, if any.
  struct Request {
    std::shared_ptr<Pending> pending;
    std::optional<Channels::Sender> progress;
  };

  // Each answers the reply's JSON text.
  Result<std::string> check();
  Result<std::string> download(const std::shared_ptr<Pending>& pending, std::optional<Channels::Sender> progress,
                               bool install);
  Result<std::string> install_pending(const std::shared_ptr<Pending>& pending);
  Result<std::string> forget(const json::Value& args);

  Result<Request> request(std::string_view key, const std::string& window, const json::Value& args);
  std::shared_ptr<Pending> find(std::uint64_t rid);

  std::shared_ptr<Updater> updater_;
  WorkerPool& pool_;
  Channels& channels_;

  Mutex mutex_;
  std::uint64_t last_rid_ GUARDED_BY(mutex_) = 0;
  std::map<std::uint64_t, std::shared_ptr<Pending>> resources_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
