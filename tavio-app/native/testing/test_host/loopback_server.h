#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/page_origin.h"
#include "base/error.h"
#include "base/mutex.h"
#include "shell/invocation.h"
#include "test_host/connection_listener.h"

namespace tavio::app {

class Router;

// Locking: the list of event streams and the pages' secrets are protected by
// mutex_, each stream's queue by the stream's own mutex, taken after mutex_.

// The page of the browser-test host, served over HTTP on 127.0.0.1:
//   GET /?token=T (or /index.html?token=T)  the page, with the bridge script placed first in its head
//   GET /<asset>                            the other embedded files
//   POST /ipc     {"cmd":..,"args":{..}}    one call; answers {"ok":..,"value":..}
//   POST /events                            server-sent events, one per page callback:
//                                           data: {"callback":id,"payload":..}
// Every page served gets a secret of its own, held by its bridge script
// only (the address's token does not admit bridge requests: any frame of the
// page can read the address). The page is served only as a top-level
// document, with the pages' policy and nothing kept in a cache. Bridge
// requests carry a page's secret in X-Tavio-Token and the page's own
// address as Origin; anything else is answered 403, so that no other page
// or program on the machine can drive the application. Every request must
// name this address as its Host (403 otherwise: a page of another name
// resolving to 127.0.0.1 gets nothing). All of this is decided on the
// request head, before any body is read; a body over the listener's limit
// is refused with 413 unread.
class LoopbackServer {
 public:
  using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;
  // The content-security hashes of the page at a path.
  using HashLookup = std::function<std::vector<std::string_view>(std::string_view path)>;
  // Gets every admitted call with where its page says it came from, on a thread of the server.
  using CallHandler = std::function<void(PageOrigin, Invocation)>;

  LoopbackServer(AssetLookup assets, HashLookup hashes, CallHandler on_call);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port) and serves on a thread
  // of its own; answers the port.
  Result<int> start(int port);
  void stop();

  // "http://127.0.0.1:PORT/?token=T"
  std::string page_url() const;

  // Runs the page's callback `id` with a JSON payload, in every open page.
  void run_callback(std::uint64_t id, std::string_view payload_json);

 private:
  struct Stream;

  bool admitted(const std::string& secret_header, const std::string& origin);
  bool holds_page_secret(std::string_view secret_header);

  AssetLookup assets_;
  HashLookup hashes_;
  CallHandler on_call_;
  std::string token_;
  std::string host_;    // "127.0.0.1:PORT", once listening
  std::string origin_;  // "http://" + host_
  std::unique_ptr<Router> router_;
  ConnectionListener listener_;

  Mutex mutex_;
  std::vector<std::shared_ptr<Stream>> streams_ GUARDED_BY(mutex_);
  std::vector<std::string> page_secrets_ GUARDED_BY(mutex_);
};

}  // namespace tavio::app
