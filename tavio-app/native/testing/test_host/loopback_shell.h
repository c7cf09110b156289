#pragma once

#include <functional>
#include <memory>
#include <string>

#include "headless/headless_shell.h"
#include "test_host/loopback_server.h"

namespace tavio::app {

// The shell of the browser-test host: the headless shell, whose page is
// served over loopback HTTP to a real browser. Targets that the page or a
// command would open are written out as {"opened":"..."} instead.
class LoopbackShell : public HeadlessShell {
 public:
  // `write_line` takes the lines of standard output, from any thread.
  LoopbackShell(int port, std::function<void(const std::string&)> write_line);
  ~LoopbackShell() override;

  // Serves the page first and writes {"url":"http://127.0.0.1:PORT/?token=T"}.
  Result<int> run(AppContext context, std::shared_ptr<BridgeCore> bridge) override;
  Result<> emit(std::string_view event, std::string_view payload_json) override;
  Result<> open(std::string_view target) override;

 private:
  int port_;
  std::function<void(const std::string&)> write_line_;
  std::shared_ptr<BridgeCore> bridge_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace tavio::app
