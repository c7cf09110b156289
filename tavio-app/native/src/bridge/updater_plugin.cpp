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
  if (!updater_) return respond(refusal(fmt::format("Command {} is not available: this build has no updater", key)));
  if (command == "check") {
    pool_.spawn([this, respond = std::move(respond)] { respond(check()); });
    return;
  }
  auto rid = Args(key, args).unsigned_integer("rid");
  if (!rid) return respond(reject(rid.error()));
  std::shared_ptr<Pending> pending = find(*rid);
  if (!pending) return respond(refusal(fmt::format("Resource {} does not exist", *rid)));

  std::optional<Channels::Sender> progress;
  if (const json::Value* channel = args.find("onEvent"); channel != nullptr && !channel->is_null()) {
    auto id = Channels::parse_reference(*channel);
    if (!id) return respond(refusal(fmt::format("invalid args `onEvent` for command `{}`: not a channel", key)));
    progress = channels_.open(window, *id);
  }
  if (command == "install") {
    pool_.spawn([pending, respond = std::move(respond)] {
      MutexLock lock(pending->busy);
      auto installed = pending->update->install();
      respond(installed ? Reply{true, "null"} : refusal(installed.error().chain()));
    });
    return;
  }
  bool and_install = command == "download_and_install";
  pool_.spawn([this, pending, progress = std::move(progress), and_install, respond = std::move(respond)]() mutable {
    respond(download(pending, std::move(progress), and_install));
  });
}

Reply UpdaterPlugin::close(const json::Value& args) {
  auto rid = Args("plugin:resources|close", args).unsigned_integer("rid");
  if (!rid) return reject(rid.error());
  MutexLock lock(mutex_);
  if (resources_.erase(*rid) == 0) return refusal(fmt::format("Resource {} does not exist", *rid));
  return Reply{true, "null"};
}

Reply UpdaterPlugin::check() {
  auto offered = updater_->check();
  if (!offered) return refusal(offered.error().chain());
  if (!*offered) return Reply{true, "null"};
  const PendingUpdate& update = **offered;
  json::Value record = json::Value::object();
  record["currentVersion"] = update.current_version();
  record["version"] = update.version();
  record["date"] = optional_text(update.date());
  record["body"] = optional_text(update.notes());
  record["rawJson"] = update.raw_feed();
  auto pending = std::make_shared<Pending>(std::move(*offered));
  {
    MutexLock lock(mutex_);
    record["rid"] = ++last_rid_;
    resources_.emplace(last_rid_, std::move(pending));
  }
  return Reply{true, record.write()};
}

Reply UpdaterPlugin::download(const std::shared_ptr<Pending>& pending, std::optional<Channels::Sender> progress,
                              bool install) {
  MutexLock lock(pending->busy);
  auto downloaded = pending->update->download([&progress](const DownloadEvent& event) {
    if (progress) progress->send(progress_message(event));
  });
  if (!downloaded) return refusal(downloaded.error().chain());
  progress.reset();  // the page sees the channel end with the download
  if (install) {
    if (auto installed = pending->update->install(); !installed) return refusal(installed.error().chain());
  }
  return Reply{true, "null"};
}

std::shared_ptr<UpdaterPlugin::Pending> UpdaterPlugin::find(std::uint64_t rid) {
  MutexLock lock(mutex_);
  auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

}  // namespace tavio::app
