#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/log_targets.h"
#include "sync_test_fixture.h"
#include "text/quote.h"

namespace tavio {
namespace {

// Names on disk that share one key: each pair, the name that comes first
// (byte by byte, component by component), the other.
struct Twins {
  std::string first;
  std::string second;
  std::string remote;  // the key's path on the service
};

const std::vector<Twins>& twins() {
  static const std::vector<Twins> all = {
      {"Page.md", "page.md", "/page.md"},
      {"back/slash.md", "back\\slash.md", "/back/slash.md"},
      {"x\xFE.md", "x\xFF.md", "/x\xEF\xBF\xBD.md"},
  };
  return all;
}

class KeyTwinsTest : public SyncTest {
 protected:
  // Sizes differ, so a content check cannot pass by a stored hash alone.
  static std::string content_of(const std::string& name) { return "content of " + name; }

  std::size_t warnings_naming(const log::Capture& log, const Twins& pair) const {
    std::size_t n = 0;
    for (const std::string& line : log.messages(log::Level::Warn, kIndexerLog)) {
      if (line.contains(quote_name((root() / pair.first).native())) &&
          line.contains(quote_name((root() / pair.second).native()))) {
        ++n;
      }
    }
    return n;
  }
};

// The first name is uploaded on every sync, whichever the folder lists
// first; the other is never read; each pair is named once.
TEST_F(KeyTwinsTest, TheFirstNameIsUploadedAndThePairNamedOnce) {
  for (const Twins& pair : twins()) {
    folder_.write(pair.second, content_of(pair.second));
    folder_.write(pair.first, content_of(pair.first));
  }
  log::Capture log;
  auto syncer = make_syncer();
  for (int sync = 0; sync < 2; ++sync) {
    ASSERT_TRUE(syncer->seed_source_cache());
    auto synced = syncer->sync_all();
    ASSERT_TRUE(synced) << synced.error().chain();
    EXPECT_EQ(*synced, sync == 0 ? twins().size() : 0u);
  }
  EXPECT_EQ(batch_sizes(), std::vector<size_t>{3});
  for (const Twins& pair : twins()) {
    SCOPED_TRACE(pair.first);
    auto stored = service_.file(pair.remote);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, content_of(pair.first));
    EXPECT_EQ(warnings_naming(log, pair), 1u);
  }
}

// Through the watch's handler: an edit of the other name changes nothing;
// an edit of the first is uploaded.
TEST_F(KeyTwinsTest, EditsOfTheOtherNameAreLeftAlone) {
  const Twins& pair = twins().front();
  folder_.write(pair.first, "first");
  folder_.write(pair.second, "second");
  auto syncer = make_syncer();
  ASSERT_TRUE(syncer->seed_source_cache());
  ASSERT_TRUE(syncer->sync_all());

  folder_.write(pair.second, "second, edited");
  KeyResolver one_batch(root());
  auto other = syncer->index_changed_file(root() / pair.second, one_batch);
  ASSERT_TRUE(other) << other.error().chain();
  EXPECT_FALSE(other->needs_sync);
  EXPECT_TRUE(is_synced("page.md"));

  folder_.write(pair.first, "first, edited");
  KeyResolver next_batch(root());
  auto first = syncer->index_changed_file(root() / pair.first, next_batch);
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_TRUE(first->needs_sync);
  ASSERT_TRUE(syncer->sync_all());
  EXPECT_EQ(service_.file(pair.remote).value().content, "first, edited");
}

}  // namespace
}  // namespace tavio
