/*
 * Scans real temporary folders into an SQLite index on disk and checks three views of the outcome:
 * the records `full_scan` returns, the rows left in the table and the messages logged. A test
 * typically writes a tree, opens an indexer whose database lies in another temp folder, scans,
 * changes something and scans again to see which rows and sync marks survive. Where a test needs
 * rows, a trigger or a lock that the indexer's own methods would not give it, it opens a raw
 * connection to the same database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <map>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "index_test_support.h"
#include "indexer/indexer.h"
#include "text/quote.h"
#include "temp_dir.h"
#include "unreadable_folder.h"

namespace tavio {
namespace {

using log::Level;
using testing::exec;
using testing::raw_connection;
using testing::set_mtime;
using testing::TempDir;

// The tests keep the database in a temp folder apart from the scanned root, so the walk never
// meets the index file itself.
Indexer open_indexer(const std::filesystem::path& db, const std::filesystem::path& root) {
  auto indexer = Indexer::open(db, root);
  EXPECT_TRUE(indexer) << indexer.error().chain();
  return std::move(*indexer);
}

// Sorted because the file system gives directory entries in no fixed order. Expected lists must
// therefore be written in byte order, where ".env" comes before "blog".
std::vector<std::string> keys_of(const std::vector<FileRecord>& records) {
  std::vector<std::string> keys;
  for (const auto& r : records) keys.push_back(r.relative_path);
  std::ranges::sort(keys);
  return keys;
}

// Reads the table rather than a scan's result, so it also shows rows the walk did not return. A
// failed read is recorded and gives an empty list, so the caller's comparison still runs.
std::vector<std::string> stored_keys(Indexer& indexer) {
  auto all = indexer.all_files();
  EXPECT_TRUE(all) << all.error().chain();
  return keys_of(all.value_or(std::vector<FileRecord>{}));
}

// Keys are the relative paths in lower case, so `blog/Post.md` becomes `blog/post.md`. A dot
// folder hides all below it: `visible.md` has no dot of its own but is left out with `.hidden`.
// Three of the seven files remain.
TEST(FullScan, IndexesEveryFileDepthFirstAndSkipsDotNames) {
  TempDir root, data;
  root.write("Index.md", "home");
  root.write("blog/Post.md", "post");
  root.write("blog/2024/deep.txt", "deep");
  root.write(".env", "secret");
  root.write(".git/config", "x");
  root.write("blog/.draft.md", "x");
  root.write(".hidden/visible.md", "x");
  auto indexer = open_indexer(data / "index.db", root.path());

  // Started after the open, so the exact message list checked at the end holds what the scan
  // logged and nothing earlier.
  log::Capture capture;
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  const std::vector<std::string> expected = {"blog/2024/deep.txt", "blog/post.md", "index.md"};
  EXPECT_EQ(keys_of(*records), expected);
  EXPECT_EQ(stored_keys(indexer), expected);
  // Depth first: a folder's files come together.
  auto position = [&](std::string_view key) {
    // The index of the key in the unsorted records, as the walk's own order is what matters here.
    return std::ranges::find(*records, key, &FileRecord::relative_path) - records->begin();
  };
  // With three records, the two below `blog` sit at 0 and 1 or at 1 and 2. A distance of 2 would
  // mean that `index.md` came between them.
  EXPECT_EQ(std::abs(position("blog/2024/deep.txt") - position("blog/post.md")), 1);
  EXPECT_EQ(capture.messages(Level::Info, kIndexerLog),
            (std::vector<std::string>{"Starting full scan of " + root.path().string(),
                                      "Full scan complete: 3 files indexed"}));
}

// One folder that cannot be read neither ends the walk nor loses its rows;
// the folder itself must be there and readable.
TEST(FullScan, UnreadableFolderIsSkippedAndKeepsItsRows) {
  TempDir root, data;
  std::vector<std::string> readable;
  // With this many siblings, some are likely to be listed after `locked`, and they are found only
  // if the walk goes on past it.
  for (int i = 0; i < 20; ++i) readable.push_back("f" + std::to_string(i) + ".md");
  readable.push_back("open/inner.md");
  for (const std::string& name : readable) root.write(name, name);
  root.write("locked/kept.md", "k");
  root.write("locked/deeper/also.md", "a");
  auto indexer = open_indexer(data / "index.db", root.path());
  // Scanned while everything is readable, so that the two files below `locked` have rows for the
  // next scan to keep.
  ASSERT_TRUE(indexer.full_scan());

  log::Capture capture;
  // Declared outside the block so that the result outlives the guard, which lasts for the second
  // scan only.
  std::optional<Result<std::vector<FileRecord>>> records;
  {
    testing::UnreadableFolder locked(root / "locked");
    // Root, for example, can list a folder whatever its mode bits say; the scan would then meet no
    // obstacle and the checks below would not apply.
    if (!locked.refuses_listing()) GTEST_SKIP() << "no way to make a folder unreadable here";
    records = indexer.full_scan();
  }
  ASSERT_TRUE(*records) << records->error().chain();
  std::ranges::sort(readable);
  // The records hold the 21 files the walk reached, while the table still has 23 rows: the two
  // below `locked` are kept but not returned.
  EXPECT_EQ(keys_of(**records), readable);
  std::vector<std::string> stored = readable;
  stored.insert(stored.end(), {"locked/deeper/also.md", "locked/kept.md"});
  std::ranges::sort(stored);
  EXPECT_EQ(stored_keys(indexer), stored);
  auto warnings = capture.messages(Level::Warn, kIndexerLog);
  // One warning for the folder that refused, not one for each file or subfolder below it.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((root / "locked").string()), std::string::npos) << warnings[0];

  // The same without the walk: a row below an unreadable folder is no stale row.
  testing::UnreadableFolder locked(root / "locked");
  EXPECT_EQ(indexer.cleanup_stale().value(), 0);
}

// An empty root is a success with no records, not an error, and the closing message still comes,
// with a count of 0.
TEST(FullScan, EmptyFolderGivesAnEmptyList) {
  TempDir root, data;
  auto indexer = open_indexer(data / "index.db", root.path());
  log::Capture capture;
  auto records = indexer.full_scan();
  ASSERT_TRUE(records);
  EXPECT_TRUE(records->empty());
  EXPECT_TRUE(capture.contains(Level::Info, kIndexerLog, "Full scan complete: 0 files indexed"));
}

TEST(FullScan, LinkCyclesEndTheWalk) {
  TempDir root, data;
  root.write("a/file.md", "x");
  root.write("b/other.md", "y");
  // Three kinds of cycle: an absolute link to the root, a relative one to the parent and one to
  // the folder itself. A walk that followed them blindly would also return paths such as
  // `a/to-root/a/file.md`; here each file comes once, under its real path.
  std::filesystem::create_directory_symlink(root.path(), root / "a" / "to-root");
  std::filesystem::create_directory_symlink("..", root / "b" / "up");
  std::filesystem::create_directory_symlink(".", root / "b" / "self");
  auto indexer = open_indexer(data / "index.db", root.path());
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  EXPECT_EQ(keys_of(*records), (std::vector<std::string>{"a/file.md", "b/other.md"}));
}

TEST(FullScan, LinkedFolderOutsideAnyCycleIsWalked) {
  TempDir root, data, elsewhere;
  elsewhere.write("shared.md", "x");
  // A link that leads out of the root is followed, and the key is built from the link's place in
  // the tree, not from its target: `Linked` gives `linked/shared.md`.
  std::filesystem::create_directory_symlink(elsewhere.path(), root / "Linked");
  auto indexer = open_indexer(data / "index.db", root.path());
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  EXPECT_EQ(keys_of(*records), (std::vector<std::string>{"linked/shared.md"}));
}

// The row is stored as `docs/readme.md` while the disk has `Docs/ReadMe.md`. On a case-sensitive
// file system a plain lookup of the key would find nothing, and the row would go as stale together
// with its sync mark.
TEST(FullScan, CapitalisedFilesKeepTheirRowsAcrossScans) {
  TempDir root, data;
  // Rows hold mtimes in whole seconds, so a file changed in the second of its scan could change
  // again without its mtime showing it. A date well in the past lets the next scan rely on the
  // match.
  set_mtime(root.write("Docs/ReadMe.md", "x"), 1'700'000'000);  // older than the scan's second
  auto indexer = open_indexer(data / "index.db", root.path());
  ASSERT_TRUE(indexer.full_scan());
  ASSERT_TRUE(indexer.mark_synced("docs/readme.md"));

  log::Capture capture;
  auto again = indexer.full_scan();
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_TRUE((*again)[0].synced);
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "File docs/readme.md unchanged (mtime match)"));
  EXPECT_FALSE(capture.contains(Level::Debug, kIndexerLog, "Removing stale entry: docs/readme.md"));
}

TEST(FullScan, AnotherBoundFolderDropsRowsItLacks) {
  TempDir first, second, data;
  first.write("shared.md", "same");
  first.write("only-first.md", "x");
  second.write("shared.md", "same");
  second.write("only-second.md", "y");
  {
    // The block ends this indexer's life before the same database is opened for the other folder.
    auto indexer = open_indexer(data / "index.db", first.path());
    ASSERT_TRUE(indexer.full_scan());
    ASSERT_TRUE(indexer.mark_synced("shared.md"));
  }
  auto indexer = open_indexer(data / "index.db", second.path());
  log::Capture capture;
  auto records = indexer.full_scan();
  ASSERT_TRUE(records);
  EXPECT_EQ(stored_keys(indexer), (std::vector<std::string>{"only-second.md", "shared.md"}));
  // `shared.md` has the same content in both folders, so its row and sync mark carry over although
  // the root has changed.
  EXPECT_TRUE(indexer.file_record("shared.md").value()->synced);
  EXPECT_TRUE(capture.contains(Level::Info, kIndexerLog, "Cleaned up 1 stale database entries"));
}

// Rows of files the walk does not meet are looked for on disk: what still
// names something keeps its row, the rest go.
TEST(FullScan, RowsTheWalkSkipsAreKeptWhileTheirKeyNamesSomething) {
  TempDir root, data;
  root.write("Page.md", "x");
  root.write(".env", "secret");
  root.write("Blog/post.md", "y");
  auto indexer = open_indexer(data / "index.db", root.path());
  auto conn = raw_connection(data / "index.db");
  // Five rows the walk would not write. `.env` names a skipped file and `blog` a folder, spelled
  // `Blog` on disk, so both stay. `gone.md` and `blog/gone.md` name nothing, and `../escape.md`
  // points out of the root, which makes the three removals counted below.
  exec(conn,
       "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('.env', 1, 'h', 6, 1, 5), ('blog', 1, 'h', 1, 1, 5), ('gone.md', 1, 'h', 1, 1, 5),"
       " ('blog/gone.md', 1, 'h', 1, 1, 5), ('../escape.md', 1, 'h', 1, 1, 5)");

  log::Capture capture;
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  EXPECT_EQ(keys_of(*records), (std::vector<std::string>{"blog/post.md", "page.md"}));
  EXPECT_EQ(stored_keys(indexer), (std::vector<std::string>{".env", "blog", "blog/post.md", "page.md"}));
  EXPECT_TRUE(capture.contains(Level::Info, kIndexerLog, "Cleaned up 3 stale database entries"));
  EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "Removing stale entry: blog/gone.md"));
}

// A file whose key no file can be uploaded under gets no row: each is named
// once, with its reason, and none is taken for another's twin. The rows an
// older client wrote for them go.
TEST(FullScan, FilesWhoseKeyCannotBeSentGetNoRow) {
  TempDir root, data;
  root.write("page.md", "p");
  // A backslash counts as a slash in a key, as the warnings below show. One or two of them alone
  // leave the empty key, and `sub/\x.md` becomes `sub//x.md`, which has an empty component.
  root.write("\\", "one backslash");
  root.write("\\\\", "two backslashes");
  root.write("sub/\\x.md", "x");
  auto indexer = open_indexer(data / "index.db", root.path());
  auto conn = raw_connection(data / "index.db");
  exec(conn,
       "INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('', 1, 'h', 1, 0, NULL),"
       " ('sub//x.md', 1, 'h', 1, 0, NULL)");

  log::Capture capture;
  // Two scans, yet the list of warnings below has one entry for each file: the second scan by the
  // same indexer does not repeat them.
  for (int scan = 0; scan < 2; ++scan) {
    auto records = indexer.full_scan();
    ASSERT_TRUE(records) << records.error().chain();
    EXPECT_EQ(keys_of(*records), std::vector<std::string>{"page.md"});
  }
  EXPECT_EQ(stored_keys(indexer), std::vector<std::string>{"page.md"});
  std::vector<std::string> warnings = capture.messages(Level::Warn, kIndexerLog);
  std::ranges::sort(warnings);
  const std::string empty = "cannot be uploaded: Invalid file key \"\": empty";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "File " + quote_name((root / "\\").native()) + " " + empty,
                          "File " + quote_name((root / "\\\\").native()) + " " + empty,
                          "File " + quote_name((root / "sub/\\x.md").native()) +
                              " cannot be uploaded: Invalid file key \"sub//x.md\": bad path component",
                      }));
}

TEST(FullScan, FailureKeepsTheRowsWrittenBeforeIt) {
  TempDir root, data;
  for (int i = 0; i < 600; ++i) root.write("f" + std::to_string(i) + ".md", std::to_string(i));
  auto indexer = open_indexer(data / "index.db", root.path());

  // The walk's order is the directory's; fail at the file listed 400th.
  std::vector<std::string> order;
  // Relies on the scan listing the untouched folder in the same order as this loop does.
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    order.push_back(entry.path().filename().string());
  }
  auto conn = raw_connection(data / "index.db");
  // ABORT undoes only the statement that fired the trigger, so SQLite itself leaves earlier
  // inserts alone. What happens to them then depends on how the scan handles the error.
  exec(conn, "CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.relative_path = '" + order[400] +
                 "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

  auto records = indexer.full_scan();
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().message(), "refused by test");
  // Indices 0 to 399, so 400 rows. Neither the refused file at index 400 nor the 199 after it may
  // have one.
  std::vector<std::string> before(order.begin(), order.begin() + 400);
  std::ranges::sort(before);
  EXPECT_EQ(stored_keys(indexer), before);
}

// Large files are hashed side by side; rows, records and a failure must
// still come as a walk that hashes each file in turn gives them.
class LargeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Together with the two files in `sub` this makes eight large and eight small files, mixed in
    // the walk. `4 << 20` is 4,194,304 bytes, the value of `HashAhead::kLargeFile`, so `big0.bin`
    // lies exactly on the limit and still counts as large.
    for (int i = 0; i < 7; ++i) {
      // Sizes from the threshold up, so no two contents are alike.
      contents_["big" + std::to_string(i) + ".bin"] = std::string((4 << 20) + i, static_cast<char>('a' + i));
      contents_["small" + std::to_string(i) + ".md"] = "small " + std::to_string(i);
    }
    contents_["sub/big.bin"] = std::string((4 << 20) + 100, 'z');
    contents_["sub/note.md"] = "note";
    for (const auto& [name, content] : contents_) root_.write(name, content);
  }

  // Depth first, in each folder the directory's own order.
  std::vector<std::string> walk_order(const std::filesystem::path& folder, const std::string& prefix = "") {
    std::vector<std::string> order;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = prefix + entry.path().filename().string();
      if (entry.is_directory()) {
        // The subfolder's whole list goes in at the point where the folder is met, with its name
        // as prefix, such as `sub/note.md`. The names are all lower case, so these paths equal the
        // keys.
        std::ranges::copy(walk_order(entry.path(), name + "/"), std::back_inserter(order));
      } else {
        order.push_back(name);
      }
    }
    return order;
  }

  TempDir root_, data_;
  // Content by key, from which the tests work out the hashes they expect.
  std::map<std::string, std::string> contents_;
};

TEST_F(LargeFilesTest, AreIndexedInWalkOrderWithTheirOwnHashes) {
  auto indexer = open_indexer(data_ / "index.db", root_.path());
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  std::vector<std::string> keys;
  for (const FileRecord& record : *records) {
    keys.push_back(record.relative_path);
    // Catches hashes handed to the wrong file, which sizes or counts alone might not show. A key
    // that was never written would be looked up as empty content and fail here.
    EXPECT_EQ(record.sha256_hash, sha256_hex(contents_[record.relative_path])) << record.relative_path;
    EXPECT_EQ(indexer.file_record(record.relative_path).value(), record);
  }
  // Compared unsorted, unlike in most tests above: the order itself is under test, with small
  // files between large ones.
  EXPECT_EQ(keys, walk_order(root_.path()));

  // Rewritten large files get new hashes and lose their sync state; the
  // unchanged ones keep theirs.
  ASSERT_TRUE(indexer.mark_synced("big1.bin"));
  // Both files are marked, but only `big1.bin` is rewritten, so `big2.bin` shows that losing the
  // mark comes from the change and not from the second scan.
  ASSERT_TRUE(indexer.mark_synced("big2.bin"));
  // At 5 MiB the new content is still a large file, and both its size and its mtime differ from
  // the stored row.
  root_.write("big1.bin", std::string(5 << 20, 'n'));
  set_mtime(root_ / "big1.bin", 1'800'000'000);
  auto again = indexer.full_scan();
  ASSERT_TRUE(again) << again.error().chain();
  const FileRecord rewritten = indexer.file_record("big1.bin").value().value();
  EXPECT_EQ(rewritten.sha256_hash, sha256_hex(std::string(5 << 20, 'n')));
  EXPECT_FALSE(rewritten.synced);
  EXPECT_TRUE(indexer.file_record("big2.bin").value().value().synced);
}

TEST_F(LargeFilesTest, FailureKeepsTheRowsMetBeforeItAndNoneAfter) {
  const std::vector<std::string> order = walk_order(root_.path());
  std::vector<std::string> bigs;
  std::ranges::copy_if(order, std::back_inserter(bigs), [](const std::string& key) { return key.contains("big"); });
  // The third of eight large files in walk order. Hashes of later ones may already be under way
  // when its row is refused, and none of them may leave a row behind.
  const std::string refused = bigs[2];
  auto indexer = open_indexer(data_ / "index.db", root_.path());
  auto conn = raw_connection(data_ / "index.db");
  exec(conn, "CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.relative_path = '" + refused +
                 "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");

  auto records = indexer.full_scan();
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().message(), "refused by test");
  // Takes in large and small files alike. A small file after the refused one must have no row
  // either, however quickly it could be hashed.
  std::vector<std::string> before(order.begin(), std::ranges::find(order, refused));
  std::ranges::sort(before);
  EXPECT_EQ(stored_keys(indexer), before);
}

// Names whose keys differ from their spelling on disk: capitals, a
// backslash, bytes that are not UTF-8, a final sigma, folders on the way.
TEST(FullScan, UnchangedTreeKeepsEveryRowUnderItsKey) {
  TempDir root, data;
  // Each file holds its own name as content, so the five hashes differ and a row under the wrong
  // key would show.
  for (const char* name : {"Docs/ReadMe.md", "back\\slash.md", "bad\xff.txt", "deep/er/still/x.bin",
                           "\xce\x9f\xce\x94\xce\x9f\xce\xa3/\xce\xa3\xce\x9f\xce\xa6\xce\x9f\xce\xa3.md"}) {
    set_mtime(root.write(name, name), 1'700'000'000);  // older than the scan's second
  }
  auto indexer = open_indexer(data / "index.db", root.path());
  auto first = indexer.full_scan();
  ASSERT_TRUE(first) << first.error().chain();
  ASSERT_TRUE(indexer.mark_synced("docs/readme.md"));
  // Taken after the mark, so the comparison after the second scan covers the sync state and its
  // time as well as keys and hashes.
  const std::vector<FileRecord> before = indexer.all_files().value();

  log::Capture capture;
  auto again = indexer.full_scan();
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(keys_of(*again), keys_of(before));
  EXPECT_EQ(indexer.all_files().value(), before);
  for (const FileRecord& row : before) {
    // The message proves that each row was matched by mtime. Equal rows alone could also come from
    // removing and indexing a file anew.
    EXPECT_TRUE(capture.contains(Level::Debug, kIndexerLog, "File " + row.relative_path + " unchanged (mtime match)"))
        << row.relative_path;
  }
  EXPECT_EQ(capture.messages(Level::Info, kIndexerLog).back(), "Full scan complete: 5 files indexed");
}

// A second scan after the file was rewritten, with the row synced between.
struct RescanCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* content;     // written before the second scan
  int64_t mtime;           // set before the second scan
  const char* hashed;      // the content whose hash the row holds then
  // Whether the sync mark set between the scans survives the second one.
  bool synced;
};

class RescanTest : public ::testing::TestWithParam<RescanCase> {};

TEST_P(RescanTest, RowFollowsTheFileAsIndexingItAloneWould) {
  const RescanCase& c = GetParam();
  TempDir root, data;
  auto path = root.write("Page.md", "first");
  set_mtime(path, 1'700'000'000);
  auto indexer = open_indexer(data / "index.db", root.path());
  ASSERT_TRUE(indexer.full_scan());
  ASSERT_TRUE(indexer.mark_synced("page.md"));
  // Read back after the mark, as it holds the `synced_at` that an unchanged file must keep to the
  // second.
  const FileRecord synced = indexer.file_record("page.md").value().value();

  root.write("Page.md", c.content);
  // Must follow the write, which sets the mtime to the present.
  set_mtime(path, c.mtime);
  auto records = indexer.full_scan();
  ASSERT_TRUE(records) << records.error().chain();
  ASSERT_EQ(records->size(), 1u);
  const FileRecord& record = records->front();
  EXPECT_EQ(record.sha256_hash, sha256_hex(c.hashed));
  // The row takes the new mtime even where the content is the same: the touched file moves to
  // 1'700'000'100 but keeps its hash and mark.
  EXPECT_EQ(record.mtime, c.mtime);
  EXPECT_EQ(record.synced, c.synced);
  // The old time is kept exactly or cleared; a rescan never sets a fresh one in these cases.
  EXPECT_EQ(record.synced_at, c.synced ? synced.synced_at : std::nullopt);
  EXPECT_EQ(indexer.file_record("page.md").value(), record);
}

// The first scan always stores "first", five bytes, at 1'700'000'000. "other" also has five bytes,
// so with the same mtime nothing tells them apart. "longer content" has 14 and is hashed again,
// and "fresh" has five but a later mtime.
INSTANTIATE_TEST_SUITE_P(
    FullScan, RescanTest,
    ::testing::Values(
        // Same second and size: taken as unchanged, so the stored hash stays.
        RescanCase{"SameSecondAndSize", "other", 1'700'000'000, "first", true},
        RescanCase{"SameSecondNewSize", "longer content", 1'700'000'000, "longer content", false},
        RescanCase{"TouchedSameContent", "first", 1'700'000'100, "first", true},
        RescanCase{"NewContent", "fresh", 1'700'000'200, "fresh", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IndexConnections, WorkSideBySideUnderTheBusyTimeout) {
  TempDir root, data;
  // The remainder spreads the 300 files over `dir0` to `dir6`.
  for (int i = 0; i < 300; ++i) root.write("dir" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".md", "x");
  auto scanner = open_indexer(data / "index.db", root.path());
  auto second_scanner = open_indexer(data / "index.db", root.path());
  auto marker = open_indexer(data / "index.db", root.path());

  // Another connection holds the write lock for a moment: writes wait for it.
  auto holder = raw_connection(data / "index.db");
  // IMMEDIATE takes SQLite's write lock at once. No file is called `held.md`, so after the commit
  // a scan may clear the row as stale while the marks still run; they must succeed either way.
  exec(holder, "BEGIN IMMEDIATE; INSERT INTO files (relative_path, mtime, sha256_hash, size, synced, synced_at) VALUES ('held.md', 1, 'h', 1, 0, NULL)");
  auto release = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return holder.execute_batch("COMMIT");
  });
  auto scan = std::async(std::launch::async, [&] { return scanner.full_scan(); });
  auto second_scan = std::async(std::launch::async, [&] { return second_scanner.full_scan(); });
  // The return type is spelled out because `TRY` leaves the lambda early with an error, and `{}`
  // alone gives the compiler nothing to deduce from.
  auto marks = std::async(std::launch::async, [&]() -> Result<void> {
    for (int i = 0; i < 50; ++i) {
      TRY(marker.mark_synced("held.md"));
    }
    return {};
  });
  // If an assertion returns early, the futures' destructors still wait for their threads. They are
  // declared after the indexers and so are destroyed first, which keeps the captured references
  // valid.
  ASSERT_TRUE(release.get());
  auto scanned = scan.get();
  ASSERT_TRUE(scanned) << scanned.error().chain();
  // 300 and not 301, as a row without a file adds no record.
  EXPECT_EQ(scanned->size(), 300u);
  auto scanned_again = second_scan.get();
  ASSERT_TRUE(scanned_again) << scanned_again.error().chain();
  EXPECT_EQ(scanned_again->size(), 300u);
  auto marked = marks.get();
  EXPECT_TRUE(marked) << marked.error().chain();
}

}  // namespace
}  // namespace tavio
