/*
 * Keeps a queue of messages for each pair of window and id, filled by senders and emptied by
 * fetches. A fetch that finds nothing parks its reply function in the channel, and the next
 * message or the end of the channel releases it. Senders hold the state by shared pointer, so they
 * can outlive the `Channels` object. Reply functions are taken out under the mutex but called
 * after it is released, so one that calls back into the channels does not deadlock.
 */
#include "bridge/channels.h"

#include <charconv>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace tavio::app {
namespace {

constexpr std::string_view kPrefix = "__CHANNEL__:";

// The messages are JSON texts already and are joined as they are; quoting them here would turn
// objects into strings.
Reply batch(const std::deque<std::string>& messages, bool end) {
  std::string json = "{\"messages\":[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) json += ',';
    json += messages[i];
  }
  json += end ? "],\"end\":true}" : "],\"end\":false}";
  return Reply{true, std::move(json)};
}

}  // namespace

// Locking: the channels and the serial counter are protected by mutex.
struct Channels::State {
  struct Channel {
    std::uint64_t serial = 0;  // tells a reopened channel from the one a sender belongs to
    std::deque<std::string> queued;
    bool ended = false;
    // Set only while the queue is empty and the channel has not ended, and at most one fetch waits
    // at a time.
    std::function<void(Reply)> waiting;
  };
  using Key = std::pair<std::string, std::uint64_t>;

  Mutex mutex;
  std::uint64_t last_serial GUARDED_BY(mutex) = 0;
  std::map<Key, Channel> channels GUARDED_BY(mutex);

  // The answer of a waiting fetch, if the change lets it go.
  std::function<void()> wake(Channel& channel) REQUIRES(mutex) {
    // An empty result means that there is nobody to answer or nothing to tell yet. Otherwise the
    // caller must run the result itself, after unlocking.
    if (!channel.waiting || (channel.queued.empty() && !channel.ended)) return {};
    auto respond = std::exchange(channel.waiting, {});
    Reply reply = batch(channel.queued, channel.ended);
    channel.queued.clear();
    return [respond = std::move(respond), reply = std::move(reply)] { respond(reply); };
  }
};

// All copies of a sender share one link, so its destructor runs when the last copy goes, and that
// is what ends the channel.
struct Channels::Sender::Link {
  Link(std::shared_ptr<State> s, State::Key k, std::uint64_t n) : state(std::move(s)), key(std::move(k)), serial(n) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  std::shared_ptr<State> state;
  State::Key key;
  std::uint64_t serial = 0;

  ~Link() {
    std::function<void()> answer;
    {
      MutexLock lock(state->mutex);
      auto found = state->channels.find(key);
      // The channel may have been forgotten, or reopened under the same id. If this link has
      // serial 1 and the channel now has 2, ending it would cut off the new sender.
      if (found == state->channels.end() || found->second.serial != serial) return;
      found->second.ended = true;
      answer = state->wake(found->second);
      // With no fetch waiting, the ended channel stays in the map so that a later fetch can still
      // collect what is queued.
      if (answer) state->channels.erase(found);  // the page has had everything
    }
    if (answer) answer();
  }
};

void Channels::Sender::send(const json::Value& message) const {
  std::function<void()> answer;
  {
    MutexLock lock(link_->state->mutex);
    auto found = link_->state->channels.find(link_->key);
    // Sending to a replaced or forgotten channel drops the message silently; the sender is not
    // told.
    if (found == link_->state->channels.end() || found->second.serial != link_->serial) return;
    auto& queued = found->second.queued;
    queued.push_back(message.write());
    if (queued.size() > kMaxQueued) queued.pop_front();
    answer = link_->state->wake(found->second);
  }
  if (answer) answer();
}

Channels::Channels() : state_(std::make_shared<State>()) {}
Channels::~Channels() = default;

std::optional<std::uint64_t> Channels::parse_reference(const json::Value& argument) {
  if (!argument.is_string()) return std::nullopt;
  std::string_view text = argument.as_string();
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Parsing stops at the first character that is not a digit, so `5x` yields 5 with text left
  // over. Requiring the end of the text rejects that, and a number too large for 64 bits is
  // reported as an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

Channels::Sender Channels::open(const std::string& window, std::uint64_t id) {
  std::function<void(Reply)> replaced;
  Sender sender;
  {
    MutexLock lock(state_->mutex);
    State::Key key{window, id};
    State::Channel& channel = state_->channels[key];
    // Has to come before the reset below, which would otherwise discard the waiting reply function
    // and leave its fetch unanswered.
    replaced = std::exchange(channel.waiting, {});
    channel = State::Channel();
    channel.serial = ++state_->last_serial;
    sender.link_ = std::make_shared<Sender::Link>(state_, std::move(key), channel.serial);
  }
  if (replaced) replaced(batch({}, true));
  return sender;
}

void Channels::fetch(const std::string& window, std::uint64_t id, std::function<void(Reply)> respond) {
  std::function<void(Reply)> superseded;
  std::optional<Reply> now;
  {
    MutexLock lock(state_->mutex);
    auto found = state_->channels.find(State::Key{window, id});
    if (found == state_->channels.end()) {
      now = batch({}, true);
    } else if (!found->second.queued.empty() || found->second.ended) {
      now = batch(found->second.queued, found->second.ended);
      if (found->second.ended) {
        superseded = std::exchange(found->second.waiting, {});
        state_->channels.erase(found);
      } else {
        found->second.queued.clear();
      }
    } else {
      // `respond` is moved away only on this branch, where `now` stays empty, so the last line
      // never calls a moved-from function.
      superseded = std::exchange(found->second.waiting, std::move(respond));
    }
  }
  if (superseded) superseded(batch({}, false));
  if (now) respond(std::move(*now));
}

void Channels::forget_window(std::string_view window) {
  std::vector<std::function<void(Reply)>> waiting;
  {
    MutexLock lock(state_->mutex);
    std::erase_if(state_->channels, [&](auto& entry) {
      if (entry.first.first != window) return false;
      // Collected before the entry is erased, so each parked fetch can be told that its channel
      // has ended.
      if (entry.second.waiting) waiting.push_back(std::move(entry.second.waiting));
      return true;
    });
  }
  for (auto& respond : waiting) respond(batch({}, true));
}

}  // namespace tavio::app
