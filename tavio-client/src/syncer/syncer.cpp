/*
 * Builds the engine from its parts and records the folder's identity at that moment; root_id_ is
 * computed from root_, which the class must therefore declare first.
 */
#include "syncer/syncer.h"

namespace tavio {

Syncer::Syncer(std::shared_ptr<const api::ApiClient> api, Indexer indexer, std::filesystem::path root, Now now,
               std::shared_ptr<Mutex> structure_lock)
    : root_(std::move(root)),
      root_id_(folder_identity(root_)),
      api_(std::move(api)),
      indexer_(std::move(indexer)),
      now_(std::move(now)),
      structure_lock_(std::move(structure_lock)) {}

}  // namespace tavio
