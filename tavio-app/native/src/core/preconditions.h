#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "core/app_error.h"
#include "core/app_state.h"

// What most commands need before they run: "Not authenticated" and
// "No folder selected" are answered from here alone.
namespace tavio::app {

// The bound folder, which cannot change while this lives.
class HeldFolder {
 public:
  using Guard = RwLocked<std::optional<std::filesystem::path>>::ReadGuard;

  explicit HeldFolder(Guard guard) : guard_(std::move(guard)) {}
  const std::filesystem::path& operator*() const { return **guard_; }
  const std::filesystem::path* operator->() const { return &**guard_; }

 private:
  Guard guard_;
};

AppResult<void> require_signed_in(const AppState& state);
// For a copy that is not held: `std::filesystem::path folder = *TRY(require_folder(state));`
AppResult<HeldFolder> require_folder(const AppState& state);

}  // namespace tavio::app
