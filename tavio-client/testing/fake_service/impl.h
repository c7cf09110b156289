#pragma once

#include <httplib.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fake_service/fake_service.h"
#include "fake_service/journal.h"
#include "fake_service/router.h"
#include "fake_service/script_table.h"
#include "fake_service/state.h"
#include "fake_service/state_folder.h"

namespace tavio::testing {

struct FakeService::Impl {
  httplib::Server server;
  std::shared_ptr<std::promise<void>> workers_ready = std::make_shared<std::promise<void>>();
  std::thread thread;
  int port = 0;
  fake::Journal journal;
  fake::ScriptTable scripts;
  fake::Router router;
  fake::State state;
  std::optional<fake::StateFolder> folder;

  // Journals the request with its body, then applies its script (taken
  // before the body was read) or the route's behaviour.
  void handle(const httplib::Request& request, std::string body, std::optional<Script> script,
              httplib::Response& response);
  // Saves the state when it is kept in a folder; a failure is reported on
  // standard error, and the next change tries again.
  void persist();
};

}  // namespace tavio::testing
