#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace tavio::testing {

// Points HOME and the XDG folders of the per-user lookup into a temporary
// folder for one test, and puts the environment back afterwards.
class UserFoldersEnv {
 public:
  UserFoldersEnv() : home_(saved("HOME")), config_(saved("XDG_CONFIG_HOME")), data_(saved("XDG_DATA_HOME")) {
    ::setenv("HOME", root_.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
  }
  ~UserFoldersEnv() {
    restore("HOME", home_);
    restore("XDG_CONFIG_HOME", config_);
    restore("XDG_DATA_HOME", data_);
  }
  UserFoldersEnv(const UserFoldersEnv&) = delete;
  UserFoldersEnv& operator=(const UserFoldersEnv&) = delete;

  const TempDir& root() const { return root_; }

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  TempDir root_;
  std::optional<std::string> home_, config_, data_;
};

}  // namespace tavio::testing
