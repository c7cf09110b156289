/*
 * Runs decide_structure_sync over a table of local rows and server versions, checking the step and
 * the base version together. The function depends only on its two arguments, so a case needs
 * neither an index nor a service. The base is compared for every step, so one that is not a push
 * must leave it at 0.
 */
#include "syncer/structure_decision.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

struct Case {
  // Becomes the suffix of the test's name, so GoogleTest needs it unique and free of spaces and
  // punctuation.
  const char* name;
  std::optional<StoredProjectStructure> local;
  std::int64_t server_version;
  StructureStep step;
  std::int64_t base_version;
};

// The 7 is the row's own local version, which the decision does not read.
StoredProjectStructure row(bool synced, std::optional<std::int64_t> server_version) {
  return StoredProjectStructure{ProjectStructure(), 7, synced, server_version};
}

class StructureDecisionTest : public testing::TestWithParam<Case> {};

TEST_P(StructureDecisionTest, Decides) {
  const Case& c = GetParam();
  StructureDecision decision = decide_structure_sync(c.local, c.server_version);
  EXPECT_EQ(decision.step, c.step);
  EXPECT_EQ(decision.base_version, c.base_version);
}

// EditsAheadOfAServerThatLostIt: 0 > 4 is false, so nothing is pulled, and the unsynced row is
// pushed with its own base 4, not the server's 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureDecisionTest,
    testing::Values(Case{"NothingAnywhere", std::nullopt, 0, StructureStep::NeitherHasOne, 0},
                    Case{"OnlyTheServerHasOne", std::nullopt, 3, StructureStep::Pull, 0},
                    Case{"ServerMovedOn", row(true, 2), 3, StructureStep::Pull, 0},
                    Case{"ServerMovedOnUnderEdits", row(false, 2), 3, StructureStep::Pull, 0},
                    Case{"NeverInStepAndServerHasOne", row(false, std::nullopt), 1, StructureStep::Pull, 0},
                    Case{"EditsOnTheSameVersion", row(false, 3), 3, StructureStep::Push, 3},
                    Case{"EditsAndTheServerHasNone", row(false, std::nullopt), 0, StructureStep::Push, 0},
                    Case{"EditsAheadOfAServerThatLostIt", row(false, 4), 0, StructureStep::Push, 4},
                    Case{"InStep", row(true, 3), 3, StructureStep::InStep, 0},
                    Case{"SyncedRowAndNothingOnTheServer", row(true, std::nullopt), 0, StructureStep::InStep, 0},
                    Case{"NoRowAndANegativeServerVersion", std::nullopt, -1, StructureStep::InStep, 0}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tavio
