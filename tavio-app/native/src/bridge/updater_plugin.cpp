/*
 * Runs the page's update commands and answers each through plugin_reply. A check stores the update
 * it finds under a new resource id, and later commands name that id to download, install or close
 * it. Arguments are read on the calling thread, while checks, downloads and installs run on the
 * pool and answer from there. Two kinds of lock are used: one for the table of updates, held
 * briefly, and one per update, held for as long as the work on it lasts.
 */
#include "bridge/updater_plugin.h"

#include <fmt/format.h>

#include "bridge/reply_text.h"
#include "core/args.h"
#include "core/reply.h"

namespace tavio::app {
namespace {

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value progress_message(const DownloadEvent& event) {
  json::Value message = json::Value::object();
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      message["event"] = "Started";
      // An unknown length is sent as null, so the key is present in every Started message.
      message["data"]["contentLength"] =
          event.content_length ? json::Value(*event.content_length) : json::Value(nullptr);
      break;
    case DownloadEvent::Kind::Progress:
      message["event"] = "Progress";
      message["data"]["chunkLength"] = event.chunk_length;
      break;
    case DownloadEvent::Kind::Finished:
      message["event"] = "Finished";
      break;
  }
  return message;
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<Updater> updater, WorkerPool& pool, Channels& channels)
    : updater_(std::move(updater)), pool_(pool), channels_(channels) {}

void UpdaterPlugin::run(std::string_view command, const std::string& window, const json::Value& args,
                        std::function<void(Reply)> respond) {
  std::string key = fmt::format("plugin:updater|{}", command);
  if (!updater_) {
    return respond(plugin_reply(fail(fmt::format("Command {} is not available: this build has no updater", key))));
  }
  if (command == "check") {
    // The task holds a bare `this`, so the plugin must outlive the work it spawns.
    pool_.spawn([this, respond = std::move(respond)] { respond(plugin_reply(check())); });
    return;
  }
  // Looked up before spawning, so a bad id or channel is answered at once and takes no worker.
  auto named = request(key, window, args);
  if (!named) return respond(plugin_reply(fail(std::move(named).error())));
  if (command == "install") {
    pool_.spawn([this, pending = std::move(named->pending), respond = std::move(respond)] {
      respond(plugin_reply(install_pending(pending)));
    });
    return;
  }
  // Everything but `check` and `install` arrives here as a download; this name alone adds the
  // install.
  bool and_install = command == "download_and_install";
  // Mutable, so that the progress sender can be moved out of the captured request.
  pool_.spawn([this, named = std::move(*named), and_install, respond = std::move(respond)]() mutable {
    respond(plugin_reply(download(named.pending, std::move(named.progress), and_install)));
  });
}

Result<UpdaterPlugin::Request> UpdaterPlugin::request(std::string_view key, const std::string& window,
                                                      const json::Value& args) {
  const std::uint64_t rid = TRY(Args(key, args).unsigned_integer("rid"));
  // The shared pointer keeps the update alive for this command even if the page closes the id
  // meanwhile.
  std::shared_ptr<Pending> pending = find(rid);
  if (!pending) return fail(fmt::format("Resource {} does not exist", rid));

  std::optional<Channels::Sender> progress;
  if (const json::Value* channel = args.find("onEvent"); channel != nullptr && !channel->is_null()) {
    auto id = Channels::parse_reference(*channel);
    if (!id) return fail(fmt::format("invalid args `onEvent` for command `{}`: not a channel", key));
    progress = channels_.open(window, *id);
  }
  return Request{std::move(pending), std::move(progress)};
}

Reply UpdaterPlugin::close(const json::Value& args) { return plugin_reply(forget(args)); }

Result<std::string> UpdaterPlugin::forget(const json::Value& args) {
  const std::uint64_t rid = TRY(Args("plugin:resources|close", args).unsigned_integer("rid"));
  MutexLock lock(mutex_);
  if (resources_.erase(rid) == 0) return fail(fmt::format("Resource {} does not exist", rid));
  return "null";
}

Result<std::string> UpdaterPlugin::check() {
  auto offered = TRY(updater_->check());
  if (!offered) return "null";
  const PendingUpdate& update = *offered;
  json::Value record = json::Value::object();
  record["currentVersion"] = update.current_version();
  record["version"] = update.version();
  record["date"] = optional_text(update.date());
  record["body"] = optional_text(update.notes());
  record["rawJson"] = update.raw_feed();
  auto pending = std::make_shared<Pending>(std::move(offered));
  {
    // Number and entry are set under one lock, so concurrent checks get different ids; the first
    // is 1.
    MutexLock lock(mutex_);
    record["rid"] = ++last_rid_;
    resources_.emplace(last_rid_, std::move(pending));
  }
  return record.write();
}

Result<std::string> UpdaterPlugin::download(const std::shared_ptr<Pending>& pending,
                                            std::optional<Channels::Sender> progress, bool install) {
  // A second command on the same update waits here, while other updates and the table stay usable.
  MutexLock lock(pending->busy);
  TRY(pending->update->download([&progress](const DownloadEvent& event) {
    if (progress) progress->send(progress_message(event));
  }));
  progress.reset();  // the page sees the channel end with the download
  // A failed download has already returned above, so it does not reach the install.
  if (install) TRY(pending->update->install());
  return "null";
}

Result<std::string> UpdaterPlugin::install_pending(const std::shared_ptr<Pending>& pending) {
  MutexLock lock(pending->busy);
  TRY(pending->update->install());
  return "null";
}

std::shared_ptr<UpdaterPlugin::Pending> UpdaterPlugin::find(std::uint64_t rid) {
  MutexLock lock(mutex_);
  auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

}  // namespace tavio::app
