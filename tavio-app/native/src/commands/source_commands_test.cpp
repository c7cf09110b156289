/*
 * Runs the two source commands against a scripted service and checks three things: the JSON reply,
 * the request body the service recorded, and the info lines logged on the way. Tables of cases
 * cover the optional hash and the ways a write can be answered; single tests cover the reverse
 * mapping, the signed-out state and the order of the checks. A log capture is created before the
 * call it observes, since the expected lines are written during that call.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/log_targets.h"
#include "content_test_support.h"

namespace tavio::app::testing {
namespace {

using tavio::testing::Script;
using FakeReply = tavio::testing::Reply;

struct HashCase {
  const char* name;
  const char* args;
  const char* body;  // as the service receives it
};

// The bodies show that the request is written anew rather than passed through: null disappears, an
// empty hash stays, and the last case sends its keys in another order than the service receives
// them.
const HashCase kHashCases[] = {
    {"Absent", R"({"path":"../a.md","content":"# A"})", R"({"path":"../a.md","content":"# A"})"},
    {"Null", R"({"path":"../a.md","content":"# A","expectedHash":null})", R"({"path":"../a.md","content":"# A"})"},
    {"Empty", R"({"path":"../a.md","content":"# A","expectedHash":""})",
     R"({"path":"../a.md","content":"# A","expectedHash":""})"},
    {"Given", R"({"expectedHash":"ab12","content":"# A","path":"../a.md"})",
     R"({"path":"../a.md","content":"# A","expectedHash":"ab12"})"},
};

class WriteSourceHashTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(WriteSourceHashTest, SendsTheHashOnlyWhenOneIsGiven) {
  ContentHarness h;
  log::Capture capture;
  EXPECT_EQ(h.call("write_source_file", GetParam().args), ok("null"));
  auto sent = h.service().journal("POST", "/api/sync/write-source");
  // The assertion must stop the test here on a wrong count, because the next line reads the first
  // entry.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, GetParam().body);
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Writing source file: ../a.md", "Wrote source file: ../a.md"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, WriteSourceHashTest, ::testing::ValuesIn(kHashCases),
                         CaseName());

// The number 7 is not converted to text. Decoding fails before the command's function runs, so the
// service's journal stays empty.
TEST(WriteSourceTest, AHashThatIsNoTextIsRefusedAndNothingSent) {
  ContentHarness h;
  EXPECT_EQ(h.call("write_source_file", R"({"path":"a.md","content":"x","expectedHash":7})"),
            rejected("invalid args `expectedHash` for command `write_source_file`: invalid type: integer `7`, "
                     "expected a string"));
  EXPECT_TRUE(h.service().journal().empty());
}

struct WriteAnswer {
  const char* name;
  int status;
  const char* body;
  const char* reply;
};

// An answer with status 200 can still fail, and the body is decoded before its success flag is
// looked at. A refusal without "data" is therefore reported as a decoding error, and the service's
// own "conflict" appears only when "data" is complete. The columns point into the body: in the
// MissingSize case column 50 is the brace that closes "data", where "size" can no longer follow.
const WriteAnswer kWriteAnswers[] = {
    {"NotWrittenIsStillNull", 200, R"({"success":true,"data":{"path":"x","written":false,"size":0}})", "null"},
    {"MissingSize", 200, R"({"success":true,"data":{"path":"x","written":true}})",
     R"("Server error: error decoding response body: missing field `size` at line 1 column 50")"},
    {"RefusedWithoutData", 200, R"({"success":false,"error":"conflict"})",
     R"("Server error: error decoding response body: missing field `data` at line 1 column 36")"},
    {"RefusedWithData", 200, R"({"success":false,"error":"conflict","data":{"path":"x","written":false,"size":0}})",
     R"("Server error: API error: conflict")"},
    {"Conflict", 409, "stale hash", R"("Server error: Request failed: 409 Conflict - stale hash")"},
};

class WriteSourceAnswerTest : public ::testing::TestWithParam<WriteAnswer> {};

TEST_P(WriteSourceAnswerTest, RepliesNullOrTheServerError) {
  const WriteAnswer& c = GetParam();
  ContentHarness h;
  h.service().script("POST", "/api/sync/write-source",
                     Script{.reply = FakeReply{.status = c.status, .body = c.body}});
  log::Capture capture;
  Reply reply = h.call("write_source_file", R"({"path":"a.md","content":"x"})");
  EXPECT_EQ(reply.json, c.reply);
  // The table has no separate success flag: a case whose expected reply is null is a success, and
  // any other text is an error.
  EXPECT_EQ(reply.ok, std::string(c.reply) == "null");
  // The line before the request is logged in both outcomes, the line after it on success alone,
  // hence two or one.
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog).size(), reply.ok ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Sources, WriteSourceAnswerTest, ::testing::ValuesIn(kWriteAnswers),
                         CaseName());

// The answer is decoded into records and written out again, so "extra", "note" and "score" vanish
// and the keys take the records' order. The order of the list entries is kept, and an empty
// "content" is a valid value that is passed on.
TEST(ReverseMapHtmlTest, PassesOnOnlyTheKnownKeysInTheirOrder) {
  ContentHarness h;
  h.service().set_reverse_map_answer(
      R"({"extra":1,"unmappedChanges":[{"html":"<b>","note":"x","suggestedAction":"edit","selector":"#c1"}],)"
      R"("sourceUpdates":[{"originalHash":"h1","content":"# New","path":"docs/a.md","score":0.5},)"
      R"({"path":"b.md","content":"","originalHash":"h2"}]})");
  log::Capture capture;
  EXPECT_EQ(h.call("reverse_map_html", R"({"outputPath":"/docs/a.html","html":"<p>x</p>"})"),
            ok(R"({"sourceUpdates":[{"path":"docs/a.md","content":"# New","originalHash":"h1"},)"
               R"({"path":"b.md","content":"","originalHash":"h2"}],)"
               R"("unmappedChanges":[{"selector":"#c1","suggestedAction":"edit","html":"<b>"}]})"));
  EXPECT_EQ(h.service().journal("POST", "/api/sync/reverse-map").at(0).body,
            R"({"outputPath":"/docs/a.html","html":"<p>x</p>"})");
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Reverse mapping HTML: /docs/a.html", "Reverse mapped 2 source updates"}));
}

TEST(ReverseMapHtmlTest, AnEmptyAnswerIsTwoEmptyLists) {
  ContentHarness h;
  h.service().set_reverse_map_answer(R"({"sourceUpdates":[],"unmappedChanges":[{"selector":"a","suggestedAction":"b","html":"c"}]})");
  EXPECT_EQ(h.call("reverse_map_html", R"({"outputPath":"o","html":""})"),
            ok(R"({"sourceUpdates":[],"unmappedChanges":[{"selector":"a","suggestedAction":"b","html":"c"}]})"));
}

// One incomplete entry rejects the answer as a whole; no partial list reaches the page. Column 67
// is the last brace of the answer, not column 44, where the faulty entry itself ends.
TEST(ReverseMapHtmlTest, AnUpdateWithoutItsHashFailsTheWholeAnswer) {
  ContentHarness h;
  h.service().set_reverse_map_answer(R"({"sourceUpdates":[{"path":"a","content":"b"}],"unmappedChanges":[]})");
  EXPECT_EQ(h.call("reverse_map_html", R"({"outputPath":"o","html":""})"),
            rejected("Server error: error decoding response body: missing field `originalHash` at line 1 column 67"));
}

// The empty capture proves that the sign-in check comes before the first log line, not just before
// the request.
TEST(ServerSourceCommandsTest, SignedOutNothingIsLoggedOrSent) {
  ContentHarness h(false);
  log::Capture capture;
  EXPECT_EQ(h.call("write_source_file", R"({"path":"a.md","content":"x"})"), rejected("Not authenticated"));
  EXPECT_EQ(h.call("reverse_map_html", R"({"outputPath":"o","html":""})"), rejected("Not authenticated"));
  EXPECT_TRUE(capture.events().empty());
  EXPECT_TRUE(h.service().journal().empty());
}

// The harness is signed out, yet the errors are about the arguments, so decoding comes first. In
// the first call "content" is wrong as well, but the missing "path" is reported because it is
// decoded earlier.
TEST(ServerSourceCommandsTest, ArgumentsAreDecodedInOrderBeforeTheSignInTest) {
  ContentHarness h(false);
  EXPECT_EQ(h.call("write_source_file", R"({"content":5})"),
            rejected("invalid args `path` for command `write_source_file`: command write_source_file missing required "
                     "key path"));
  EXPECT_EQ(h.call("reverse_map_html", R"({"outputPath":"o","html":null})"),
            rejected("invalid args `html` for command `reverse_map_html`: invalid type: null, expected a string"));
}

}  // namespace
}  // namespace tavio::app::testing
