/*
 * Pins the exact JSON text that commands answer with: key names, key order, null for absent values
 * and the full range of the numbers. Most cases write a record straight through `to_json_reply`;
 * the last test goes through `reply`, which adds the success flag and the error path. The
 * comparisons are on whole strings, so reordering or renaming a field in a table breaks them.
 */
#include "core/reply.h"

#include <gtest/gtest.h>

#include "api/build_records.h"
#include "api/domain_records.h"
#include "api/source_records.h"
#include "core/reply_types.h"

namespace tavio::app {
namespace {

TEST(ReplyTest, EveryKeyInOrderWithNullForNone) {
  EXPECT_EQ(to_json_reply(UserInfo{"a@b.c", std::nullopt}), R"({"email":"a@b.c","user_id":null})");
  EXPECT_EQ(to_json_reply(UserInfo{"a@b.c", "u1"}), R"({"email":"a@b.c","user_id":"u1"})");
  // A default record still writes all eight keys: the optionals as null, the empty list as [].
  EXPECT_EQ(to_json_reply(SyncStatus{}),
            R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"
            R"("last_sync":null,"folder_path":null,"deletion_held":null,"held_deletions":[]})");
  // The largest 32-bit unsigned count must not turn negative, while `last_sync` is signed and
  // keeps its -5.
  EXPECT_EQ(to_json_reply(SyncStatus{true, true, 3, 4294967295u, -5, "/home/u/site", "the folder is missing",
                                     {"a.md", "b/c.md"}}),
            R"({"is_syncing":true,"is_watching":true,"pending_files":3,"synced_files":4294967295,)"
            R"("last_sync":-5,"folder_path":"/home/u/site","deletion_held":"the folder is missing",)"
            R"("held_deletions":["a.md","b/c.md"]})");
  EXPECT_EQ(to_json_reply(std::vector<LocalManifestEntry>{{"a.md", 12, std::nullopt, std::nullopt, "synced"},
                                                         {"b/c.md", 0, "ab", 1700000000, "synced"}}),
            R"([{"path":"a.md","size":12,"hash":null,"uploaded_at":null,"status":"synced"},)"
            R"({"path":"b/c.md","size":0,"hash":"ab","uploaded_at":1700000000,"status":"synced"}])");
  EXPECT_EQ(to_json_reply(std::vector<RemoteFileInfo>{{"/components/nav.html", 10, std::nullopt}, {"/a", 1, 5}}),
            R"([{"path":"/components/nav.html","size":10,"modified_at":null},{"path":"/a","size":1,"modified_at":5}])");
  // The keys come from the field table, not from the members: `files_updated` is written as
  // `filesUpdated`.
  EXPECT_EQ(to_json_reply(ReverseMapApplyResult{false, {}, {"x \"y\""}}),
            R"({"success":false,"filesUpdated":[],"errors":["x \"y\""]})");
  // The largest 64-bit unsigned value, which a signed integer cannot hold and a double would
  // round.
  EXPECT_EQ(to_json_reply(ForceRebuildResult{1, 2, 3, 18446744073709551615u, "job"}),
            R"({"deleted_craft_pages":1,"deleted_site_pages":2,"deleted_components":3,)"
            R"("deleted_baseline":18446744073709551615,"job_id":"job"})");
}

TEST(ReplyTest, ProjectStructureHasEveryKey) {
  // The version is never set here, so the 1 expected below is the default.
  ProjectStructure structure;
  structure.folders["/"] = FolderConfig{};
  structure.files["/a.md"] = FileConfig{};
  structure.ignorePatterns = {".DS_Store", "*.draft.md"};
  EXPECT_EQ(to_json_reply(structure),
            R"({"version":1,"globalInstructions":null,"folders":{"/":{"instructions":null}},)"
            R"("files":{"/a.md":{"instructions":null,"ignore":null}},"ignorePatterns":[".DS_Store","*.draft.md"]})");
  // Starts afresh, so the folder, file and patterns from above must not show up; the empty map
  // becomes {} and the empty list [].
  structure = ProjectStructure{};
  structure.version = 4294967295u;
  structure.globalInstructions = "Be brief";
  // An explicit false for `ignore` stays false and is not merged with the null of an unset value.
  structure.files["/b.md"] = FileConfig{"Short", false};
  EXPECT_EQ(to_json_reply(structure),
            R"({"version":4294967295,"globalInstructions":"Be brief","folders":{},)"
            R"("files":{"/b.md":{"instructions":"Short","ignore":false}},"ignorePatterns":[]})");
}

TEST(ReplyTest, ServiceRecordsArePassedOnWithEveryKey) {
  EXPECT_EQ(to_json_reply(api::SubdomainClaimResponse{"mysite", "https://mysite.example"}),
            R"({"subdomain":"mysite","url":"https://mysite.example"})");
  EXPECT_EQ(to_json_reply(api::CustomDomainInfo{"www.a.com", std::nullopt, std::nullopt, "cname.example"}),
            R"({"domain":"www.a.com","status":null,"url":null,"cname_target":"cname.example"})");
  EXPECT_EQ(to_json_reply(api::ArchitectTriggerResponse{"j1"}), R"({"job_id":"j1"})");
  // The counts are signed and passed on as they are, even a negative one.
  EXPECT_EQ(to_json_reply(api::PublishResponse{"2024-01-01T00:00:00Z", 3, -1, std::nullopt, std::nullopt}),
            R"({"published_at":"2024-01-01T00:00:00Z","files_published":3,"files_deleted":-1,)"
            R"("build_id":null,"built_at":null})");
  EXPECT_EQ(to_json_reply(api::ReverseMapResponse{{{"/a.md", "# A", "ff"}}, {{"#x", "edit", "<p>"}}}),
            R"({"sourceUpdates":[{"path":"/a.md","content":"# A","originalHash":"ff"}],)"
            R"("unmappedChanges":[{"selector":"#x","suggestedAction":"edit","html":"<p>"}]})");
}

TEST(ReplyTest, OutcomesBecomeResolvedOrRejectedCalls) {
  EXPECT_EQ(reply(AppResult<void>()), (Reply{true, "null"}));
  // A success that holds no value gives the same text as a void success.
  EXPECT_EQ(reply(AppResult<std::optional<std::string>>(std::nullopt)), (Reply{true, "null"}));
  EXPECT_EQ(reply(AppResult<std::int64_t>(-7)), (Reply{true, "-7"}));
  EXPECT_EQ(reply(AppResult<bool>(true)), (Reply{true, "true"}));
  // The input holds real quotes and a real line break; the expected raw string holds their
  // backslash escapes, and the slash in the closing tag stays bare.
  EXPECT_EQ(reply(AppResult<std::string>("<p>\"hi\"</p>\n")), (Reply{true, R"("<p>\"hi\"</p>\n")"}));
  // The error is returned before the result type matters, so no part of a status is written.
  EXPECT_EQ(reply(AppResult<SyncStatus>(std::unexpected(AppError::no_folder_selected()))),
            (Reply{false, R"("No folder selected")"}));
}

}  // namespace
}  // namespace tavio::app
