/*
 * Runs the headless shell with its page behind a LoopbackServer: admitted calls go to invoke with
 * their origin, and the bridge's page callbacks leave through the server's event streams.
 */
#include "test_host/loopback_shell.h"

#include "json/writer.h"

namespace tavio::app {
namespace {

std::string one_member_line(std::string_view key, std::string_view value) {
  json::Writer w;
  w.begin_object();
  w.key(key);
  w.string(value);
  w.end_object();
  return w.take();
}

}  // namespace

LoopbackShell::LoopbackShell(int port, std::function<void(const std::string&)> write_line)
    : port_(port), write_line_(std::move(write_line)) {}

LoopbackShell::~LoopbackShell() {
  if (server_) server_->stop();
}

Result<int> LoopbackShell::run(AppContext context, std::shared_ptr<BridgeCore> bridge) {
  bridge_ = bridge;
  server_ = std::make_unique<LoopbackServer>(
      [assets = context.assets](std::string_view path) { return assets.get(path); },
      [assets = context.assets](std::string_view path) { return assets.csp_hashes(path); },
      [this](PageOrigin origin, Invocation call) { invoke(std::move(call), std::move(origin)); });
  // Set before the server starts, so a page's first call already has a way back for its callbacks.
  // The lambda holds a plain pointer, good only as long as server_ is.
  bridge_->set_page_callback([server = server_.get()](const std::string&, std::uint64_t callback, std::string payload) {
    server->run_callback(callback, payload);
  });
  TRY(server_->start(port_));
  // Written after start has succeeded, because page_url needs the bound port.
  write_line_(one_member_line("url", server_->page_url()));
  return HeadlessShell::run(std::move(context), std::move(bridge));
}

Result<> LoopbackShell::emit(std::string_view event, std::string_view payload_json) {
  bridge_->emit(event, payload_json);
  return {};
}

Result<> LoopbackShell::open(std::string_view target) {
  write_line_(one_member_line("opened", target));
  return {};
}

}  // namespace tavio::app
