#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/unique_fd.h"

// One running program per data folder, so that one watch alone works over
// its folder and its index.db: the program holds a lock in the data folder
// while it runs and listens on a socket in the runtime folder, over which
// a second start asks it to show its window.
namespace tavio::app::desktop {

class SingleInstance {
 public:
  // Takes the lock and begins to listen in the runtime folder, unless it
  // was refused (requests wait until `serve`); none when another program
  // holds the lock.
  static Result<std::optional<SingleInstance>> claim(const std::filesystem::path& data_folder,
                                                     const Result<std::filesystem::path>& runtime_folder);
  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  // From the windowing thread's loop on, each request runs `show` there.
  // Without a socket to listen on, it warns once that a second start cannot
  // ask for the window.
  void serve(std::function<void()> show);

 private:
  struct Listener;
  static Result<std::unique_ptr<Listener>> listen_for_requests(const std::filesystem::path& data_folder,
                                                               const std::filesystem::path& runtime_folder);
  SingleInstance(UniqueFd lock, Result<std::unique_ptr<Listener>> listener);

  UniqueFd lock_;
  std::unique_ptr<Listener> listener_;
  std::optional<Error> unreachable_;  // why there is no listener
};

// Asks the program that holds the lock of `data_folder` to show its window,
// and waits until it has. With a refused runtime folder it fails with the
// refusal and connects to nothing: a socket there may be anyone's.
Result<> show_running_instance(const std::filesystem::path& data_folder,
                               const Result<std::filesystem::path>& runtime_folder);

}  // namespace tavio::app::desktop
