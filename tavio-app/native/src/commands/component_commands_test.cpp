/*
 * Runs the component commands through the harness against a local fake service and compares the
 * exact reply text, the log messages and the requests the service recorded. Scripted bodies
 * replace the service's normal answer where a test needs odd or broken data. The last test fixes
 * the order of checks: arguments first, then sign-in, then logging and sending.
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

// Serves `body` as it stands for the list request, which allows entries that do not decode. It has
// to be called before the command.
void list_answers(ContentHarness& h, const std::string& body) {
  h.service().script("GET", "/api/sync/components", Script{.reply = FakeReply{.body = body}});
}

TEST(GetComponentsTest, PassesTheEntriesOnInTheServiceOrder) {
  ContentHarness h;
  // The entries differ on purpose: a negative size with an unknown key, swapped keys without a
  // date, and an explicit null date. The unknown key is dropped, and a missing date and a null one
  // both come out as null.
  list_answers(h, R"({"success":true,"data":{"files":[{"path":"/z.jsx","size":-3,"modifiedAt":9,"kind":"x"},)"
                  R"({"size":2,"path":"/a.jsx"},{"path":"/m.jsx","size":0,"modifiedAt":null}]}})");
  log::Capture capture;
  EXPECT_EQ(h.call("get_components"),
            ok(R"([{"path":"/z.jsx","size":-3,"modified_at":9},{"path":"/a.jsx","size":2,"modified_at":null},)"
               R"({"path":"/m.jsx","size":0,"modified_at":null}])"));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Fetching components list", "Fetched 3 components"}));
}

TEST(GetComponentsTest, AnEmptyListIsAnEmptyArray) {
  ContentHarness h;
  log::Capture capture;
  EXPECT_EQ(h.call("get_components"), ok("[]"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kCommandsLog, "Fetched 0 components"));
  // The client logs the same count under its own target, apart from the command's line.
  EXPECT_TRUE(capture.contains(log::Level::Info, "tavio_client::api::client", "Fetched 0 components"));
}

// `files` is spliced into the response envelope, so the column in `detail` counts from the start
// of the whole body. The envelope takes 32 characters before the array; in NoPath the object
// closes at the array's 11th character, which gives column 43.
struct BadList {
  const char* name;
  const char* files;
  const char* detail;  // the decoder's
};

// 9223372036854775808 is 2^63, one more than the largest signed 64-bit integer.
const BadList kBadLists[] = {
    {"DateAsText", R"([{"path":"/a","size":1,"modifiedAt":"2024-01-01"}])",
     "invalid type: string \"2024-01-01\", expected i64 at line 1 column 80"},
    {"FractionalSize", R"([{"path":"/a","size":1.5}])", "invalid type: floating point `1.5`, expected i64 at line 1 column 56"},
    {"SizeOutOfRange", R"([{"path":"/a","size":9223372036854775808}])",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 72"},
    {"NoPath", R"([{"size":1}])", "missing field `path` at line 1 column 43"},
};

class BadComponentListTest : public ::testing::TestWithParam<BadList> {};

// One entry that cannot be decoded rejects the call; no shortened list is returned.
TEST_P(BadComponentListTest, FailsTheWholeCall) {
  ContentHarness h;
  list_answers(h, std::string(R"({"success":true,"data":{"files":)") + GetParam().files + "}}");
  EXPECT_EQ(h.call("get_components"),
            rejected(std::string("Server error: error decoding response body: ") + GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(Components, BadComponentListTest, ::testing::ValuesIn(kBadLists),
                         CaseName());

TEST(GetComponentTest, AnswersTheTextAndLogsItsLengthInBytes) {
  ContentHarness h;
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the \xA9 escape.
  h.service().set_component("/ui/my card.jsx", "a\xC3\xA9" "b");
  log::Capture capture;
  EXPECT_EQ(h.call("get_component", R"({"path":"/ui/my card.jsx"})"), ok("\"a\xC3\xA9" "b\""));
  // The path travels as a query value, so its slash becomes %2F and its space %20.
  EXPECT_EQ(h.service().journal("GET", "/api/sync/component").at(0).target,
            "/api/sync/component?path=%2Fui%2Fmy%20card.jsx");
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Fetching component: /ui/my card.jsx",
                                      "Fetched component: /ui/my card.jsx (4 bytes)"}));
}

TEST(GetComponentTest, AnEmptyPathIsSentEmptyAndAMissingComponentIsAServerError) {
  ContentHarness h;
  // An empty path passes the argument check and is left to the service to refuse; the quoted
  // message therefore ends right after the colon.
  EXPECT_EQ(h.call("get_component", R"({"path":""})"),
            rejected("Server error: Request failed: 404 Not Found - "
                     R"({"success":false,"error":"not_found","message":"No such file: "})"));
  EXPECT_EQ(h.service().journal("GET", "/api/sync/component").at(0).target, "/api/sync/component?path=");
}

TEST(GetCraftConfigTest, AnswersTheDocumentUnchanged) {
  ContentHarness h;
  h.service().set_craft_config(R"({"components":["Hero"]})");
  log::Capture capture;
  // The configuration is answered as text, not as an object: the reply is one JSON string with the
  // inner quotes escaped.
  EXPECT_EQ(h.call("get_craft_config"), ok(R"("{\"components\":[\"Hero\"]}")"));
  EXPECT_EQ(capture.messages(log::Level::Info, kCommandsLog),
            (std::vector<std::string>{"Fetching component index", "Fetched component index (23 bytes)"}));
}

TEST(GetCraftConfigTest, ARefusedAnswerWithDataCarriesTheServiceText) {
  ContentHarness h;
  // success:false decides even though data is present, and without an error field the text falls
  // back to "Unknown error".
  h.service().script("GET", "/api/sync/craft-config",
                     Script{.reply = FakeReply{.body = R"({"success":false,"data":{"content":""}})"}});
  EXPECT_EQ(h.call("get_craft_config"), rejected("Server error: API error: Unknown error"));
}

TEST(ComponentCommandsTest, SignedOutNothingIsLoggedOrSentButArgumentsComeFirst) {
  ContentHarness h(false);
  log::Capture capture;
  EXPECT_EQ(h.call("get_components"), rejected("Not authenticated"));
  EXPECT_EQ(h.call("get_component", R"({"path":"/a"})"), rejected("Not authenticated"));
  EXPECT_EQ(h.call("get_craft_config"), rejected("Not authenticated"));
  // Still signed out, yet the missing argument is what gets reported.
  EXPECT_EQ(h.call("get_component"),
            rejected("invalid args `path` for command `get_component`: command get_component missing required key path"));
  EXPECT_TRUE(capture.events().empty());
  EXPECT_TRUE(h.service().journal().empty());
}

}  // namespace
}  // namespace tavio::app::testing
