/*
 * Checks the JSON form of the project-structure exchange and of the chunk-manifest answer: exact
 * text or endings for the bodies sent, and a table of accepted and refused texts for the answers.
 */
#include "api/structure_records.h"

#include <gtest/gtest.h>

#include <limits>

#include "record_test_support.h"

namespace tavio::api {
namespace {

// The smallest document the decoder accepts, and also what a default ProjectStructure encodes to.
constexpr std::string_view kStructure = R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})";

// Puts the document between two pieces of JSON: "[" and ",3,5]" give the array form with version 3
// and updatedAt 5.
std::string with_structure(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kStructure) + std::string(after);
}

TEST(StructureRecords, PushBodies) {
  EXPECT_EQ(json::encode(UpdateProjectStructureRequest{ProjectStructure{}, 0}),
            R"({"structure":{"version":1,"folders":{},"files":{},"ignorePatterns":[]},"baseVersion":0})");
  // The base version is written without a range check, from negative values up to the largest
  // signed 64-bit one.
  EXPECT_TRUE(json::encode(UpdateProjectStructureRequest{ProjectStructure{}, -1}).ends_with(R"("baseVersion":-1})"));
  EXPECT_TRUE(json::encode(UpdateProjectStructureRequest{ProjectStructure{}, std::numeric_limits<std::int64_t>::max()})
                  .ends_with(R"("baseVersion":9223372036854775807})"));
}

TEST(StructureRecords, AnswerTable) {
  // Key order is free and unknown keys are skipped, so updated_at counts as a missing updatedAt. A
  // negative version decodes, a quoted one does not, and 9223372036854775808 is one too large.
  // Faults inside the nested document fail the whole answer.
  expect_outcomes<ProjectStructureResponse>({
      {with_structure(R"({"structure":)", R"(,"version":7,"updatedAt":5})"), "ok"},
      {with_structure(R"({"updatedAt":5,"version":0,"extra":1,"structure":)", "}"), "ok"},
      {with_structure(R"({"structure":)", R"(,"version":-3,"updatedAt":5})"), "ok"},
      {R"({"version":3,"updatedAt":5})", "missing field `structure`"},
      {R"({"structure":null,"version":3,"updatedAt":5})", "invalid type: null, expected struct ProjectStructure"},
      {with_structure(R"({"structure":)", R"(,"version":3})"), "missing field `updatedAt`"},
      {with_structure(R"({"structure":)", R"(,"version":3,"updated_at":5})"), "missing field `updatedAt`"},
      {with_structure(R"({"structure":)", R"(,"updatedAt":5})"), "missing field `version`"},
      {with_structure(R"({"structure":)", R"(,"version":"3","updatedAt":5})"), "invalid type: string \"3\""},
      {with_structure(R"({"structure":)", R"(,"version":9223372036854775808,"updatedAt":5})"), "invalid value"},
      {R"({"structure":{"version":1,"folders":{},"files":{}},"version":3,"updatedAt":5})",
       "missing field `ignorePatterns`"},
      {with_structure("[", ",3,5]"), "ok"},
      {with_structure("[", ",3]"), "invalid length 2, expected struct ProjectStructureResponse with 3 elements"},
  });
  // The manifest is required and may have no chunks, but the chunks key itself must be there.
  expect_outcomes<ChunkManifestResponse>({
      {R"({"manifest":{"version":1,"buildId":"b","builtAt":"t","chunks":{}}})", "ok"},
      {R"({})", "missing field `manifest`"},
      {R"({"manifest":null})", "invalid type: null, expected struct ChunkManifest"},
      {R"({"manifest":{"version":1,"buildId":"b","builtAt":"t"}})", "missing field `chunks`"},
  });
}

}  // namespace
}  // namespace tavio::api
