/*
 * Pins the exact JSON sent for batches and deletions, and which answers the decoder accepts or
 * refuses. Most cases are tables run through expect_outcomes, pairing an input with "ok" or an
 * error text. The tables cover both the object and the array form of a record, numeric limits, and
 * missing, null and unknown fields. Separate decodes then check the values that absent fields end
 * up with.
 */
#include "api/sync_records.h"

#include <gtest/gtest.h>

#include "api/build_records.h"
#include "record_test_support.h"

namespace tavio::api {
namespace {

TEST(SyncRecords, BatchRequestBodies) {
  // An empty batch still carries its "operations" key with an empty array.
  EXPECT_EQ(json::encode(BatchRequest{}), R"({"operations":[]})");
  // The last put has a negative size and an empty hash to show that both are written unchanged,
  // while the delete between the puts has neither key.
  BatchRequest request{{BatchOperation::put("0", "/docs/a.md", 12, "ab12"), BatchOperation::remove("1", "/old.md"),
                        BatchOperation::put("2", "/n.md", -1, "")}};
  EXPECT_EQ(json::encode(request),
            R"({"operations":[{"op":"put","id":"0","path":"/docs/a.md","size":12,"hash":"ab12"},)"
            R"({"op":"delete","id":"1","path":"/old.md"},)"
            R"({"op":"put","id":"2","path":"/n.md","size":-1,"hash":""}]})");
  EXPECT_EQ(json::encode(DeleteFileRequest{"/a \"b\".md"}), R"({"path":"/a \"b\".md"})");
}

TEST(SyncRecords, BatchAnswerTable) {
  // The second row shows three tolerances at once: an unfamiliar status, null for an optional
  // field and an unknown key. A wrong type is still an error even in an optional field, as
  // "error":5 shows.
  expect_outcomes<BatchResult>({
      {R"({"id":"0","path":"/a","status":"uploaded"})", "ok"},
      {R"({"id":"0","path":"/a","status":"Weird","upload_url":null,"extra":{"x":[1]}})", "ok"},
      {R"({"status":"uploaded"})", "missing field `id`"},
      {R"({"id":"0","status":"uploaded"})", "missing field `path`"},
      {R"({"id":"0","path":"/a"})", "missing field `status`"},
      {R"({"id":"0","path":"/a","status":"error","error":5})", "invalid type: integer `5`, expected a string"},
      {R"(["0","/a","unchanged"])", "ok"},
      {R"(["0","/a","uploaded","http://u",null,"h",null])", "ok"},
      {R"(["0","/a"])", "invalid length 2, expected struct BatchResult with 7 elements"},
      {R"([])", "invalid length 0, expected struct BatchResult with 7 elements"},
  });
  // 4294967295 is the largest 32-bit value, so the next integer is refused. 1.0 is refused too,
  // although it is whole. When several fields are missing, the first in json_fields() order is
  // named: {"deleted":0} reports `uploaded`.
  expect_outcomes<BatchStats>({
      {R"({"uploaded":0,"unchanged":0,"deleted":0,"errors":4294967295})", "ok"},
      {R"({"uploaded":0,"unchanged":0,"deleted":0,"errors":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"uploaded":0,"unchanged":0,"deleted":0,"errors":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"uploaded":0,"unchanged":0,"deleted":0,"errors":1.0})", "invalid type: floating point `1.0`"},
      {R"({"deleted":0})", "missing field `uploaded`"},
      {R"({"uploaded":0,"deleted":0,"errors":0})", "missing field `unchanged`"},
  });
  // The third row has a valid first result and a broken second one, and the whole answer fails.
  // Its stats use the array form, so the two forms can be mixed within one document.
  expect_outcomes<BatchResponse>({
      {R"({"results":[],"stats":{"uploaded":0,"unchanged":0,"deleted":0,"errors":0}})", "ok"},
      {R"({})", "missing field `results`"},
      {R"({"results":[{"id":"0","path":"/a","status":"ok"},{"id":"1"}],"stats":[0,0,0,0]})", "missing field `path`"},
      {R"({"results":null,"stats":[0,0,0,0]})", "invalid type: null, expected a sequence"},
  });
  // Four of seven elements: the fourth lands in upload_url, and hash, the sixth, falls back to
  // empty.
  auto result = json::decode<BatchResult>(R"(["0","/a","uploaded","http://u"])");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->upload_url, "http://u");
  EXPECT_EQ(result->hash, std::nullopt);
}

TEST(SyncRecords, BothDeleteResponses) {
  expect_outcomes<file::DeleteResponse>({
      {R"({"status":"deleted","key":"k"})", "ok"},
      {R"({})", "missing field `status`"},
      {R"({"status":"deleted"})", "missing field `key`"},
      {R"(["deleted","k"])", "ok"},
      {R"(["deleted"])", "invalid length 1, expected struct DeleteResponse with 2 elements"},
  });
  // Shares the name DeleteResponse with the record above but has a single 64-bit count, so
  // 18446744073709551615, the largest such value, passes. A body of the other kind fails on the
  // missing `deleted`.
  expect_outcomes<bulk::DeleteResponse>({
      {R"({"deleted":18446744073709551615})", "ok"},
      {R"({"key":"k","status":"deleted"})", "missing field `deleted`"},
      {R"({"deleted":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"deleted":2.5})", "invalid type: floating point `2.5`"},
      {R"({"deleted":"3"})", "invalid type: string \"3\""},
      {R"([7])", "ok"},
      {R"([])", "invalid length 0, expected struct DeleteResponse with 1 element"},
  });
}

TEST(SyncRecords, ManifestTable) {
  // In [[]] the outer array is the record and the inner one is its files list. Too few elements
  // give a length error, but a surplus one, as in the last row, is reported as trailing
  // characters.
  expect_outcomes<ManifestResponse>({
      {R"({"files":[]})", "ok"},
      {R"({"files":[],"truncated":null})", "invalid type: null, expected a boolean"},
      {R"({"truncated":true})", "missing field `files`"},
      {R"([[]])", "ok"},
      {R"([[],"c",true])", "ok"},
      {R"([[],"c",true,1])", "trailing characters"},
  });
  // 9223372036854775808 is one above the largest signed 64-bit value. The last two rows differ by
  // one null, because this record's optional fields cannot be left off the end of an array.
  expect_outcomes<ManifestEntry>({
      {R"({"path":"/a","size":-1})", "ok"},
      {R"({"path":"/a","size":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"path":"/a","size":1,"uploadedAt":null})", "ok"},
      {R"({"path":"/a","size":1,"uploadedAt":"yesterday"})", "invalid type: string \"yesterday\""},
      {R"({"size":1})", "missing field `path`"},
      {R"({"path":"/a"})", "missing field `size`"},
      {R"(["/a",1,null,null,null])", "ok"},
      {R"(["/a",1,null,null])", "invalid length 4, expected struct ManifestEntry with 5 elements"},
  });
  auto page = json::decode<ManifestResponse>(R"({"files":[],"truncated":true})");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->truncated);
  EXPECT_EQ(page->cursor, std::nullopt);
  // With the key absent, the flag must come out false and not as an error.
  auto empty = json::decode<ManifestResponse>(R"({"files":[]})");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->truncated);
}

}  // namespace
}  // namespace tavio::api
