/*
 * Exercises `apply_local_reverse_map` end to end: a folder is bound in the harness state, the
 * service is given a chunk manifest where ranges matter, and the command is called with JSON
 * arguments. The table-driven cases pin how an edit finds its place in one file, by manifest range
 * first and by text search otherwise. The fixture tests cover what surrounds that: several files
 * in one call, a manifest that cannot be fetched, malformed arguments and file modes. Replies are
 * compared as whole JSON texts, so the order of files and errors is part of what is tested.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "content_test_support.h"
#include "local_files_test_support.h"

namespace tavio::app::testing {
namespace {

namespace fs = std::filesystem;

// `chunks` is pasted in as raw JSON members, without outer braces; an empty string gives a valid
// manifest with no ranges, which sends the updates to the text search.
std::string manifest_with(const std::string& chunks) {
  return R"({"version":1,"buildId":"b1","builtAt":"2024-01-01","chunks":{)" + chunks + "}}";
}

// One file, doc.md, with the updates applied to it.
struct SpliceCase {
  const char* name;
  const char* text;
  const char* chunks;   // members of the manifest's `chunks`
  const char* updates;  // the `updates` argument
  const char* edited;   // doc.md afterwards
  const char* errors;   // the reply's `errors`
};

// Ranges are byte offsets with an exclusive end: in "x hello x hello" the range 10 to 15 is the
// second "hello", so the duplicate at 2 does not matter. In "ab hello" the range 0 to 5 holds "ab
// he", which is not the old text, so the search takes over. "aa" in "aaa" counts once because the
// search resumes after the match. Splicing from the end matters for "one two three": replacing
// "one" with seven characters first would move "three" from 8 to 12 and spoil its range.
const SpliceCase kSpliceCases[] = {
    {"ValidRangeIsSplicedEvenWhenItsTextOccursElsewhere", "x hello x hello",
     R"("e1":{"file":"doc.md","start":10,"end":15,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"HI","originalContent":"hello"}])", "x hello x HI", "[]"},
    {"ShiftedRangeFallsBackToSearch", "ab hello", R"("e1":{"file":"doc.md","start":0,"end":5,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"HI","originalContent":"hello"}])", "ab HI", "[]"},
    {"RangeEndingInsideAMultiByteCharacterIsSearched", "a\xC3\xA9 b",
     R"("e1":{"file":"doc.md","start":1,"end":2,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"e","originalContent":"\u00e9"}])", "ae b", "[]"},
    {"RangeBeyondTheEndIsSearched", "one", R"("e1":{"file":"doc.md","start":2,"end":90,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"1","originalContent":"one"}])", "1", "[]"},
    {"InvertedRangeIsSearched", "one", R"("e1":{"file":"doc.md","start":3,"end":0,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"1","originalContent":"one"}])", "1", "[]"},
    {"OverlappingOccurrencesCountOnce", "aaa", "",
     R"([{"path":"doc.md","elementId":"e1","newContent":"b","originalContent":"aa"}])", "ba", "[]"},
    {"SeveralMatchesSkipTheUpdateButTheFileIsRewritten", "hi hi", "",
     R"([{"path":"doc.md","elementId":"e1","newContent":"yo","originalContent":"hi"}])", "hi hi",
     R"(["doc.md: Multiple matches for element e1 - update skipped"])"},
    {"ManifestNamingAnotherFileIsReportedAndSearched", "one two",
     R"("e1":{"file":"other.md","start":0,"end":3,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"2","originalContent":"two"}])", "one 2",
     R"j(["doc.md: Manifest file mismatch for element e1 (expected doc.md, got other.md)"])j"},
    {"MissingOldTextIsReported", "one", "",
     R"([{"path":"doc.md","elementId":"e1","newContent":"2","originalContent":"two"}])", "one",
     R"(["doc.md: Could not find original content for element e1"])"},
    {"EmptyOldTextIsDropped", "one", R"("e1":{"file":"doc.md","start":0,"end":0,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"2","originalContent":""}])", "one",
     R"(["doc.md: Original content empty for element e1"])"},
    {"RangesAreSplicedFromTheEndSoEarlierOnesStayValid", "one two three",
     R"("e1":{"file":"doc.md","start":0,"end":3,"content":""},"e2":{"file":"doc.md","start":8,"end":13,"content":""})",
     R"([{"path":"doc.md","elementId":"e1","newContent":"1111111","originalContent":"one"},)"
     R"({"path":"doc.md","elementId":"e2","newContent":"3","originalContent":"three"}])",
     "1111111 two 3", "[]"},
    {"SearchedUpdatesSeeThePositionedEdits", "one two", R"("e1":{"file":"doc.md","start":0,"end":3,"content":""})",
     R"([{"path":"doc.md","elementId":"e2","newContent":"three","originalContent":"1 two"},)"
     R"({"path":"doc.md","elementId":"e1","newContent":"1","originalContent":"one"}])",
     "three", "[]"},
};

class SpliceTest : public ::testing::TestWithParam<SpliceCase> {};

// Order matters here: the folder, the manifest and doc.md must all be in place before the call,
// and the log capture must be alive while it runs.
TEST_P(SpliceTest, AppliesTheUpdatesToTheFile) {
  const SpliceCase& c = GetParam();
  HostileTree tree;
  ContentHarness h;
  h.state().current_folder->set(tree.site());
  h.service().set_chunk_manifest(manifest_with(c.chunks));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(tree.site() / "doc.md") << c.text;
  log::Capture capture;
  Reply reply = h.call("apply_local_reverse_map", std::string(R"({"updates":)") + c.updates + "}");
  const std::string errors = c.errors;
  // `success` is true just when the error list is empty. doc.md appears in `filesUpdated` for
  // every row, even where the update was skipped and the text stays as it was, because having been
  // processed counts, not having changed.
  EXPECT_EQ(reply, ok(std::string(R"({"success":)") + (errors == "[]" ? "true" : "false") +
                      R"(,"filesUpdated":["doc.md"],"errors":)" + errors + "}"));
  EXPECT_EQ(read_text_file(tree.site() / "doc.md", kSourceFileLimit).value(), c.edited);
  // The log line is expected for rows with errors too, matching the unconditional entry in
  // `filesUpdated`.
  EXPECT_TRUE(capture.contains(log::Level::Info, kCommandsLog, "Updated local file: doc.md"));
}

INSTANTIATE_TEST_SUITE_P(Splices, SpliceTest, ::testing::ValuesIn(kSpliceCases),
                         CaseName());

// Binds the tree's site folder before each test. `tree` is declared before `h`, so it is built
// first and destroyed last, and the folder outlives the harness that points at it.
class LocalReverseMapTest : public ::testing::Test {
 protected:
  LocalReverseMapTest() { h.state().current_folder->set(tree.site()); }

  HostileTree tree;
  ContentHarness h;
};

// An empty list is no shortcut: the manifest is requested exactly once and the reply is still a
// success.
TEST_F(LocalReverseMapTest, AnEmptyListStillFetchesTheManifest) {
  log::Capture capture;
  EXPECT_EQ(h.call("apply_local_reverse_map", R"({"updates":[]})"),
            ok(R"({"success":true,"filesUpdated":[],"errors":[]})"));
  EXPECT_EQ(h.service().journal("GET", "/api/sync/chunk-manifest").size(), 1u);
  EXPECT_TRUE(capture.contains(log::Level::Info, kCommandsLog, "Applying 0 local reverse map updates"));
}

// Updates are grouped by the path as spelled. The two for out-link share a single error line,
// while "a.md" and "./a.md" stay separate entries although they name one file. The second group
// must read what the first wrote: "# A" becomes "# Z", and only then does "Z" exist to be turned
// into "!", giving "# !". Error lines follow the order in which the paths first appear.
TEST_F(LocalReverseMapTest, FilesThatCannotBeReachedEachGetOneLineAndTheOthersAreUpdated) {
  const auto outside = tree.outside_listing();
  Reply reply = h.call("apply_local_reverse_map", R"({"updates":[)"
                                                  R"({"path":"out-link","elementId":"e1","newContent":"x","originalContent":"secret"},)"
                                                  R"({"path":"a.md","elementId":"e2","newContent":"# Z","originalContent":"# A"},)"
                                                  R"({"path":"out-link","elementId":"e3","newContent":"y","originalContent":"secret"},)"
                                                  R"({"path":"none.md","elementId":"e4","newContent":"y","originalContent":"z"},)"
                                                  R"({"path":"sub","elementId":"e5","newContent":"y","originalContent":"z"},)"
                                                  R"({"path":"./a.md","elementId":"e6","newContent":"!","originalContent":"Z"}]})");
  EXPECT_EQ(reply, ok(R"({"success":false,"filesUpdated":["a.md","./a.md"],"errors":[)"
                      R"("out-link: Path traversal not allowed",)"
                      R"j("none.md: File not found: No such file or directory (os error 2)",)j"
                      R"j("sub: Failed to read: Is a directory (os error 21)"]})j"));
  EXPECT_EQ(read_text_file(tree.site() / "a.md", kSourceFileLimit).value(), "# !");
  // The outward link was named twice, so this shows that neither attempt changed the outside
  // folder.
  EXPECT_EQ(tree.outside_listing(), outside);
}

// A manifest that cannot be fetched costs a warning, not the command: the edit is placed by search
// and the reply's error list stays empty. A harness of its own is needed, since the fixture's is
// signed in.
TEST_F(LocalReverseMapTest, SignedOutEveryUpdateIsSearched) {
  ContentHarness signed_out(false);
  signed_out.state().current_folder->set(tree.site());
  log::Capture capture;
  EXPECT_EQ(signed_out.call("apply_local_reverse_map",
                            R"({"updates":[{"path":"a.md","elementId":"e1","newContent":"# Z","originalContent":"# A"}]})"),
            ok(R"({"success":true,"filesUpdated":["a.md"],"errors":[]})"));
  EXPECT_EQ(capture.messages(log::Level::Warn, kCommandsLog),
            std::vector<std::string>{"Failed to fetch chunk manifest for local reverse map: Not authenticated"});
  EXPECT_EQ(read_text_file(tree.site() / "a.md", kSourceFileLimit).value(), "# Z");
}

// Three ways to be malformed, each with its own message: a record lacking a field, a null where a
// list belongs, and no `updates` key at all. The empty journal shows that decoding comes before
// the manifest request.
TEST_F(LocalReverseMapTest, AnUpdateThatIsNoRecordIsRefusedBeforeAnyRequest) {
  EXPECT_EQ(h.call("apply_local_reverse_map", R"({"updates":[{"path":"a.md","elementId":"e1","newContent":"x"}]})"),
            rejected("invalid args `updates` for command `apply_local_reverse_map`: missing field `originalContent`"));
  EXPECT_EQ(h.call("apply_local_reverse_map", R"({"updates":null})"),
            rejected("invalid args `updates` for command `apply_local_reverse_map`: invalid type: null, expected a "
                     "sequence"));
  EXPECT_EQ(h.call("apply_local_reverse_map", "{}"),
            rejected("invalid args `updates` for command `apply_local_reverse_map`: command apply_local_reverse_map "
                     "missing required key updates"));
  EXPECT_TRUE(h.service().journal().empty());
}

// 0604 is an unlikely mode for a newly created file, so finding it afterwards means it was carried
// over from the old one.
TEST_F(LocalReverseMapTest, AReplacedSourceKeepsItsMode) {
  ASSERT_EQ(::chmod((tree.site() / "a.md").c_str(), 0604), 0);
  ASSERT_TRUE(h.call("apply_local_reverse_map",
                     R"({"updates":[{"path":"a.md","elementId":"e1","newContent":"# Z","originalContent":"# A"}]})")
                  .ok);
  EXPECT_EQ(fs::status(tree.site() / "a.md").permissions(), fs::perms(0604));
}

}  // namespace
}  // namespace tavio::app::testing
