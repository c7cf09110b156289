/*
 * Adapts the self-update functions to the Updater and PendingUpdate interfaces. FeedUpdater::check
 * asks the feed and wraps an offer in a FeedUpdate, whose download must succeed before its install
 * can work. Both classes share one constant Install, so an update stays usable after the updater
 * that offered it is gone.
 */
#include "updater/feed_updater.h"

#include <optional>

#include "base/file_io.h"

namespace tavio::app {
namespace {

struct Install {
  updater::UpdaterSettings settings;
  // Kept as a Result so that a program file that was not found stops install alone; checking and
  // downloading still work.
  Result<std::filesystem::path> program;
};

class FeedUpdate : public PendingUpdate {
 public:
  FeedUpdate(std::shared_ptr<const Install> install, updater::Update update)
      : install_(std::move(install)), update_(std::move(update)) {}

  std::string current_version() const override { return install_->settings.current_version; }
  std::string version() const override { return update_.version; }
  std::optional<std::string> date() const override { return update_.pub_date; }
  std::optional<std::string> notes() const override { return update_.notes; }
  json::Value raw_feed() const override { return update_.feed; }

  Result<> download(const DownloadProgress& progress) override {
    // Started is sent with the first chunk, because the total is not known earlier. Chunks of 10
    // and 5 bytes give Started, Progress 10, Progress 5, Finished.
    bool started = false;
    auto package = updater::download(install_->settings, update_,
                                     [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
                                       if (!started) progress({DownloadEvent::Kind::Started, total});
                                       started = true;
                                       progress({DownloadEvent::Kind::Progress, std::nullopt, chunk});
                                     });
    // On failure no Finished event is sent, though Started and some Progress events may have been.
    if (!package) return fail(std::move(package).error());
    // Without a chunk the callback never ran, so Started is made up for here to keep it ahead of
    // Finished.
    if (!started) progress({DownloadEvent::Kind::Started, 0});  // an empty package
    progress({DownloadEvent::Kind::Finished});
    // Set on success alone: install takes a filled package_ as the sign that a download has
    // finished.
    package_.emplace(std::move(*package));
    return {};
  }

  Result<> install() override {
    if (!package_) return fail("The update has not been downloaded");
    if (!install_->program) return fail(install_->program.error());
    return updater::install(*package_, *install_->program);
  }

 private:
  std::shared_ptr<const Install> install_;
  updater::Update update_;
  std::optional<updater::VerifiedPackage> package_;
};

class FeedUpdater : public Updater {
 public:
  explicit FeedUpdater(std::shared_ptr<const Install> install) : install_(std::move(install)) {}

  Result<std::unique_ptr<PendingUpdate>> check() override {
    auto offered = TRY(updater::check(install_->settings));
    // A null pointer, not an error, tells the caller that there is no update.
    if (!offered) return std::unique_ptr<PendingUpdate>();
    return std::make_unique<FeedUpdate>(install_, std::move(*offered));
  }

 private:
  std::shared_ptr<const Install> install_;
};

}  // namespace

updater::UpdaterSettings updater_settings(const ApplicationConfig& config) {
  return updater::UpdaterSettings{.endpoints = config.updater.endpoints,
                                  .pubkey = config.updater.pubkey,
                                  .current_version = config.version,
                                  .insecure_transport = config.updater.insecure_transport};
}

std::shared_ptr<Updater> make_feed_updater(updater::UpdaterSettings settings, Result<std::filesystem::path> program) {
  return std::make_shared<FeedUpdater>(std::make_shared<const Install>(std::move(settings), std::move(program)));
}

Result<std::filesystem::path> running_program() {
  std::error_code error;
  // On Linux this link leads to the running executable. The overload with an error code reports
  // failure without throwing.
  std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return fail("The program file cannot be found: " + os_error(error).message());
  return program;
}

}  // namespace tavio::app
