#pragma once

#include <filesystem>

namespace tavio::testing {

// Makes a folder unreadable for the calling thread until destroyed: its mode
// becomes `kept` (000 by default; owner_exec still lets the system reach a
// name inside that it cannot list) and, as root (whom modes do not stop),
// the thread's effective capabilities to bypass file permissions are dropped
// as well. Threads started before keep theirs, so a fake service runs on
// unhindered.
class UnreadableFolder {
 public:
  explicit UnreadableFolder(std::filesystem::path folder,
                            std::filesystem::perms kept = std::filesystem::perms::none);
  ~UnreadableFolder();
  UnreadableFolder(const UnreadableFolder&) = delete;
  UnreadableFolder& operator=(const UnreadableFolder&) = delete;

  // Whether listing the folder now fails here; tests skip when it does not.
  bool refuses_listing() const;

 private:
  std::filesystem::path folder_;
  std::filesystem::perms perms_;
  bool caps_dropped_ = false;
  unsigned effective_[2] = {};  // the thread's effective capability sets before
};

}  // namespace tavio::testing
