#include "syncer/structure_decision.h"

namespace tavio {

// A row that was never in step with the server counts as behind any copy
// the server has.
StructureDecision decide_structure_sync(const std::optional<StoredProjectStructure>& local,
                                        std::int64_t server_version) {
  if (server_version == 0 && !local) return {StructureStep::NeitherHasOne};
  const std::int64_t in_step_with = local ? local->server_version.value_or(0) : 0;
  if (server_version > in_step_with) return {StructureStep::Pull};
  if (local && !local->synced) return {StructureStep::Push, local->server_version.value_or(server_version)};
  return {StructureStep::InStep};
}

}  // namespace tavio
