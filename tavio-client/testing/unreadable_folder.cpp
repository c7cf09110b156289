/*
 * Takes access to a folder away for a scope: the constructor changes its mode and, for root,
 * clears two capabilities; the destructor puts both back. Capabilities belong to a thread, so the
 * object must be created, used and destroyed on the same one.
 */
#include "unreadable_folder.h"

#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavio::testing {
namespace {

// The raw calls act on the calling thread only; the C library's wrappers,
// where there are any, would change every thread of the process.
bool get_caps(__user_cap_data_struct (&data)[2]) {
  // Pid 0 means the calling thread; version 3 splits each set into two 32-bit halves, hence the
  // array of two.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}
bool set_caps(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Both capability numbers are below 32, so the mask applies to the first half only.
constexpr unsigned kBypassPermissions = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

UnreadableFolder::UnreadableFolder(std::filesystem::path folder, std::filesystem::perms kept)
    : folder_(std::move(folder)), perms_(std::filesystem::status(folder_).permissions()) {
  std::filesystem::permissions(folder_, kept);
  __user_cap_data_struct caps[2];
  if (::geteuid() == 0 && get_caps(caps)) {
    effective_[0] = caps[0].effective;
    effective_[1] = caps[1].effective;
    caps[0].effective &= ~kBypassPermissions;
    caps_dropped_ = set_caps(caps);
  }
}

UnreadableFolder::~UnreadableFolder() {
  __user_cap_data_struct caps[2];
  if (caps_dropped_ && get_caps(caps)) {
    caps[0].effective = effective_[0];
    caps[1].effective = effective_[1];
    set_caps(caps);
  }
  std::filesystem::permissions(folder_, perms_);
}

bool UnreadableFolder::refuses_listing() const {
  DIR* stream = ::opendir(folder_.c_str());
  if (stream == nullptr) return true;
  ::closedir(stream);
  return false;
}

}  // namespace tavio::testing
