/*
 * Pins the JSON text the page receives, compared as whole strings so that a changed key, order or
 * spacing fails. Records go straight to to_json_reply; std::expected outcomes go through reply,
 * where a value gives ok true and an error ok false.
 */
#include "lib/reply.h"

#include <gtest/gtest.h>

#include "lib/reply_types.h"

namespace tavio::app {
namespace {

TEST(ReplyTest, EveryKeyInOrderWithNullForNone) {
  EXPECT_EQ(to_json_reply(UserInfo{"a@b.c", std::nullopt}), R"({"email":"a@b.c","user_id":null})");
  EXPECT_EQ(to_json_reply(UserInfo{"a@b.c", "u1"}), R"({"email":"a@b.c","user_id":"u1"})");
  EXPECT_EQ(to_json_reply(SyncStatus{}),
            R"({"is_syncing":false,"is_watching":false,"pending_files":0,"synced_files":0,)"
            R"("last_sync":null,"folder_path":null})");
  // 4294967295 is the largest std::uint32_t, so a detour through a signed 32-bit number would show
  // here, as would a last_sync that lost its sign.
  EXPECT_EQ(to_json_reply(SyncStatus{true, true, 3, 4294967295u, -5, "/home/u/site"}),
            R"({"is_syncing":true,"is_watching":true,"pending_files":3,"synced_files":4294967295,)"
            R"("last_sync":-5,"folder_path":"/home/u/site"})");
  EXPECT_EQ(to_json_reply(std::vector<LocalManifestEntry>{{"a.md", 12, std::nullopt, std::nullopt, "synced"},
                                                         {"b/c.md", 0, "ab", 1700000000, "synced"}}),
            R"([{"path":"a.md","size":12,"hash":null,"uploaded_at":null,"status":"synced"},)"
            R"({"path":"b/c.md","size":0,"hash":"ab","uploaded_at":1700000000,"status":"synced"}])");
  // An empty list is written as [], not null, and quotes inside a string come out escaped.
  EXPECT_EQ(to_json_reply(ReverseMapApplyResult{false, {}, {"x \"y\""}}),
            R"({"success":false,"filesUpdated":[],"errors":["x \"y\""]})");
  // 18446744073709551615 is 2^64 - 1; a double cannot hold it and would round it to 2^64.
  EXPECT_EQ(to_json_reply(ForceRebuildResult{1, 2, 3, 18446744073709551615u, "job"}),
            R"({"deleted_craft_pages":1,"deleted_site_pages":2,"deleted_components":3,)"
            R"("deleted_baseline":18446744073709551615,"job_id":"job"})");
}

TEST(ReplyTest, OutcomesBecomeResolvedOrRejectedCalls) {
  // A void success and an empty optional both resolve with null, so the page cannot tell them
  // apart.
  EXPECT_EQ(reply(std::expected<void, AppError>()), (Reply{true, "null"}));
  EXPECT_EQ(reply(std::expected<std::optional<std::string>, AppError>(std::nullopt)), (Reply{true, "null"}));
  EXPECT_EQ(reply(std::expected<std::int64_t, AppError>(-7)), (Reply{true, "-7"}));
  EXPECT_EQ(reply(std::expected<bool, AppError>(true)), (Reply{true, "true"}));
  EXPECT_EQ(reply(std::expected<std::string, AppError>("<p>\"hi\"</p>\n")), (Reply{true, R"("<p>\"hi\"</p>\n")"}));
  EXPECT_EQ(reply(std::expected<SyncStatus, AppError>(std::unexpected(AppError::no_folder_selected()))),
            (Reply{false, R"("No folder selected")"}));
}

}  // namespace
}  // namespace tavio::app
