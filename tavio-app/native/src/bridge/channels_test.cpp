/*
 * Tests the channels without a bridge, a page or threads: replies arrive synchronously inside
 * `send`, `open`, `forget_window`, a later fetch or the release of a sender. Each fetch returns an
 * `Answer`, which shows whether it is still waiting and, once it is not, the exact JSON it was
 * given. Senders are kept in an `std::optional` where a test must end their life at a chosen
 * moment.
 */
#include "bridge/channels.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace tavio::app {
namespace {

// The answer a fetch gets, once it gets one.
struct Answer {
  // Shared between the `Answer` and the reply function, because the reply may come long after
  // `fetch` below has returned its own copy.
  std::shared_ptr<std::optional<Reply>> reply = std::make_shared<std::optional<Reply>>();
  std::function<void(Reply)> respond() {
    return [reply = reply](Reply r) { *reply = std::move(r); };
  }
  bool given() const { return reply->has_value(); }
  std::string json() const { return *reply ? (*reply)->json : "no answer"; }
};

Answer fetch(Channels& channels, const std::string& window, std::uint64_t id) {
  Answer answer;
  channels.fetch(window, id, answer.respond());
  return answer;
}

json::Value number(int n) {
  json::Value message = json::Value::object();
  message["n"] = n;
  return message;
}

struct ReferenceCase {
  const char* text;
  std::optional<std::uint64_t> id;
};

class ChannelReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ChannelReference, NamesAChannelOnlyInItsOwnForm) {
  EXPECT_EQ(Channels::parse_reference(json::Value(GetParam().text)), GetParam().id);
}

// Zero is a valid id. A minus sign is refused because the id is parsed as an unsigned number, and
// `5x` because the digits must reach the end of the text. The prefix is matched by case.
INSTANTIATE_TEST_SUITE_P(Texts, ChannelReference,
                         ::testing::Values(ReferenceCase{"__CHANNEL__:5", 5}, ReferenceCase{"__CHANNEL__:0", 0},
                                           ReferenceCase{"__CHANNEL__:", std::nullopt},
                                           ReferenceCase{"__CHANNEL__:x", std::nullopt},
                                           ReferenceCase{"__CHANNEL__:5x", std::nullopt},
                                           ReferenceCase{"__CHANNEL__:-1", std::nullopt},
                                           ReferenceCase{"__channel__:5", std::nullopt},
                                           ReferenceCase{"5", std::nullopt}));

TEST(ChannelReference, IsAString) { EXPECT_EQ(Channels::parse_reference(json::Value(5)), std::nullopt); }

TEST(Channels, AWaitingFetchIsAnsweredByTheNextMessage) {
  Channels channels;
  Channels::Sender sender = channels.open("main", 1);
  Answer waiting = fetch(channels, "main", 1);
  EXPECT_FALSE(waiting.given());
  sender.send(number(1));
  EXPECT_EQ(waiting.json(), R"({"messages":[{"n":1}],"end":false})");
  // Nobody is fetching now, so messages 2 and 3 queue up and the next fetch gets both in one
  // batch, in the order sent.
  sender.send(number(2));
  sender.send(number(3));
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[{"n":2},{"n":3}],"end":false})");
}

TEST(Channels, TheChannelEndsWithItsLastSender) {
  Channels channels;
  std::optional<Channels::Sender> sender = channels.open("main", 1);
  Answer waiting = fetch(channels, "main", 1);
  std::optional<Channels::Sender> copy = sender;
  sender.reset();
  // Resetting the first sender changes nothing while its copy lives, since both share the link
  // whose destruction ends the channel.
  EXPECT_FALSE(waiting.given());
  copy.reset();
  EXPECT_EQ(waiting.json(), R"({"messages":[],"end":true})");
  // The waiting fetch has already been told of the end, so the channel is gone, and an unknown
  // channel gives the same answer.
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[],"end":true})");
}

TEST(Channels, MessagesSentBeforeTheEndAreStillRead) {
  Channels channels;
  {
    Channels::Sender sender = channels.open("main", 1);
    sender.send(number(1));
    sender.send(number(2));
  }
  // `end` comes along with the remaining messages, so a reader must handle the batch before it
  // stops. This fetch also removes the channel, which leaves the second one nothing to read.
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[{"n":1},{"n":2}],"end":true})");
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[],"end":true})");
}

TEST(Channels, ANewFetchLetsTheWaitingOneGoEmpty) {
  Channels channels;
  Channels::Sender sender = channels.open("main", 1);
  Answer first = fetch(channels, "main", 1);
  Answer second = fetch(channels, "main", 1);
  // The replaced fetch is told that the channel has not ended, so the page does not mistake it for
  // the end of the messages.
  EXPECT_EQ(first.json(), R"({"messages":[],"end":false})");
  EXPECT_FALSE(second.given());
  sender.send(number(1));
  EXPECT_EQ(second.json(), R"({"messages":[{"n":1}],"end":false})");
}

TEST(Channels, AReloadedPageLosesItsChannels) {
  Channels channels;
  Channels::Sender sender = channels.open("main", 1);
  Channels::Sender other = channels.open("other", 1);
  Answer waiting = fetch(channels, "main", 1);
  channels.forget_window("main");
  EXPECT_EQ(waiting.json(), R"({"messages":[],"end":true})");
  // The sender outlived its channel, so this message is dropped. The `other` window uses the same
  // id 1 and keeps its own, because the window is part of the key.
  sender.send(number(1));
  other.send(number(2));
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[],"end":true})");
  EXPECT_EQ(fetch(channels, "other", 1).json(), R"({"messages":[{"n":2}],"end":false})");
}

TEST(Channels, AReopenedChannelTakesNothingFromTheOldSender) {
  Channels channels;
  std::optional<Channels::Sender> old = channels.open("main", 1);
  Answer waiting = fetch(channels, "main", 1);
  Channels::Sender renewed = channels.open("main", 1);
  EXPECT_EQ(waiting.json(), R"({"messages":[],"end":true})");
  // The old sender still finds a channel under its key, but the serial differs, so its message is
  // dropped and only message 2 is read below.
  old->send(number(1));
  old.reset();  // does not end the new channel
  renewed.send(number(2));
  EXPECT_EQ(fetch(channels, "main", 1).json(), R"({"messages":[{"n":2}],"end":false})");
}

TEST(Channels, AnUnreadChannelDropsItsOldestMessages) {
  Channels channels;
  Channels::Sender sender = channels.open("main", 1);
  // The loop includes its upper bound, so it sends 1025 messages, numbered 0 to 1024, one more
  // than is kept. Message 0 is dropped, which leaves 1 at the front and 1024 at the back.
  for (std::size_t i = 0; i <= Channels::kMaxQueued; ++i) sender.send(number(static_cast<int>(i)));
  Answer answer = fetch(channels, "main", 1);
  auto batch = json::Value::parse(answer.json());
  ASSERT_TRUE(batch);
  const auto& messages = (*batch)["messages"].as_array();
  ASSERT_EQ(messages.size(), Channels::kMaxQueued);
  EXPECT_EQ(messages.front().write(), R"({"n":1})");
  EXPECT_EQ(messages.back().write(), R"({"n":)" + std::to_string(Channels::kMaxQueued) + "}");
}

}  // namespace
}  // namespace tavio::app
