#pragma once

#include <cstdint>
#include <optional>

#include "indexer/cached_records.h"

namespace tavio {

// What reconciling the stored project structure with the server's copy
// calls for. The full sync and the structure-sync command both decide by
// this; each applies its own policy to the answer (the command creates the
// first document when neither side has one, the full sync does not).
enum class StructureStep {
  NeitherHasOne,  // no row and nothing on the server (version 0)
  Pull,           // the server moved past the version the row was in step with
  Push,           // the row holds edits the server has not seen
  InStep,         // nothing to send or fetch
};

struct StructureDecision {
  StructureStep step = StructureStep::InStep;
  // For a push: the server version the edits were made against.
  std::int64_t base_version = 0;
};

StructureDecision decide_structure_sync(const std::optional<StoredProjectStructure>& local,
                                        std::int64_t server_version);

}  // namespace tavio
