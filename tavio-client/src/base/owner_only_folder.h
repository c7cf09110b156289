#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "base/error.h"

// A folder that no other user of the machine may reach, for files another
// user must not replace (a socket, an icon a desktop reads).
namespace tavio {

// Makes `folder` owner-only (0700) when it is absent. One that is there is
// taken only when it is a real folder, not a link, that belongs to `owner`
// and that neither group nor others may use; otherwise the error says why,
// naming it. Tests give another `owner` to see their own folder refused.
Result<std::filesystem::path> owner_only_folder(const std::filesystem::path& folder, uid_t owner = ::getuid());

}  // namespace tavio
