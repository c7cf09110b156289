#include "test_host/loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <future>
#include <limits>

#include "bridge/link_click_script.h"
#include "json/value.h"
#include "shell/content_type.h"
#include "shell/page_policy.h"
#include "shell/page_script.h"
#include "shell/random_token.h"

namespace tavio::app {

// httplib's request parsing, routing and answers, over the connections
// that the listener has accepted and guarded.
class Router : public httplib::Server {
 public:
  void serve(httplib::Stream& stream) {
    bool closed = true;
    process_request(stream, /*close_connection=*/true, closed, [](httplib::Request&) {});
  }
  // Event streams run while this names a socket.
  void set_listening(int socket) { svr_sock_ = socket; }
};

namespace {

using httplib::Server;

constexpr const char* kTokenHeader = "X-Tavio-Token";

// A well-behaved page sends its head at once and has a handful of
// connections open; a connection that sends nothing is cut soon. Its largest body is a page save: a cached page is kept
// up to 16 MiB of HTML, which JSON may lengthen by its escapes.
constexpr ConnectionListener::Limits kLimits{
    .max_connections = 64,
    .max_waiting_heads = 256,
    .max_head_bytes = 64 << 10,
    .head_timeout = std::chrono::seconds(2),
    .max_body_bytes = std::uint64_t{64} << 20,
    .body_timeout = std::chrono::seconds(60),
    .write_timeout = std::chrono::seconds(30),
};

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// The page with the bridge script as the first thing in its head, so that
// it runs before any script of the page.
std::string with_bridge_script(std::string page, const std::string& script, const std::string& nonce) {
  std::string tag = "<script nonce=\"" + nonce + "\">" + script + "</script>";
  std::size_t head = page.find("<head>");
  if (head == std::string::npos) return tag + page;
  page.insert(head + 6, tag);
  return page;
}

// The value of a header in a raw request head, its first if it comes more
// than once; empty when it is missing.
std::string_view header_value(std::string_view head, std::string_view name) {
  for (std::size_t line = head.find("\r\n"); line != std::string_view::npos; line = head.find("\r\n", line + 2)) {
    std::string_view rest = head.substr(line + 2);
    if (rest.size() <= name.size() || rest[name.size()] != ':') continue;
    bool same = std::equal(name.begin(), name.end(), rest.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (!same) continue;
    std::string_view value = rest.substr(name.size() + 1, rest.find("\r\n") - name.size() - 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
  }
  return {};
}

// The body length the head announces, an unreadable one counting as too
// long; none for a body without one (its read is held to the listener's
// budget instead).
std::optional<std::uint64_t> announced_length(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return std::nullopt;
  std::string text = request.get_header_value("Content-Length");
  std::uint64_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::numeric_limits<std::uint64_t>::max();
  return length;
}

}  // namespace

struct LoopbackServer::Stream {
  Mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> pending GUARDED_BY(mutex);
  bool closed GUARDED_BY(mutex) = false;
};

LoopbackServer::LoopbackServer(AssetLookup assets, HashLookup hashes, CallHandler on_call)
    : assets_(std::move(assets)),
      hashes_(std::move(hashes)),
      on_call_(std::move(on_call)),
      token_(random_token()),
      router_(std::make_unique<Router>()),
      listener_(
          kLimits, [this](std::string_view head) { return holds_page_secret(header_value(head, kTokenHeader)); },
          [this](DeadlineStream& stream) { router_->serve(stream); }) {
  router_->set_payload_max_length(kLimits.max_body_bytes);
  router_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value_count("Host") != 1 || request.get_header_value("Host") != host_) {
      response.status = 403;
    } else if ((request.path == "/ipc" || request.path == "/events") &&
               !admitted(request.get_header_value(kTokenHeader), request.get_header_value("Origin"))) {
      response.status = 403;
    } else if (announced_length(request).value_or(0) > kLimits.max_body_bytes) {
      response.status = 413;
    } else {
      return Server::HandlerResponse::Unhandled;
    }
    return Server::HandlerResponse::Handled;
  });
  router_->Get("/(index\\.html)?", [this](const httplib::Request& request, httplib::Response& response) {
    // A browser names what a request is for: a fetch or a frame of any page
    // that learnt the address gets no page, and so no secret.
    std::string destination = request.get_header_value("Sec-Fetch-Dest");
    if (!same_secret(request.get_param_value("token"), token_) || (!destination.empty() && destination != "document")) {
      response.status = 403;
      return;
    }
    auto page = assets_("/index.html");
    if (!page) {
      response.status = 404;
      return;
    }
    std::string secret = random_token();
    std::string nonce = random_token();
    {
      MutexLock lock(mutex_);
      page_secrets_.push_back(secret);
    }
    std::string script = loopback_page_script(secret);
    script += link_click_script();
    std::vector<std::string_view> sources = hashes_("/index.html");
    std::string nonce_source = "'nonce-" + nonce + "'";
    sources.push_back(nonce_source);
    response.set_header("Content-Security-Policy", page_policy(sources));
    response.set_header("Cache-Control", "no-store");
    response.set_content(with_bridge_script(std::string(page->begin(), page->end()), script, nonce),
                         std::string(content_type_of("/index.html")));
  });
  router_->Get("/.+", [this](const httplib::Request& request, httplib::Response& response) {
    auto content = assets_(request.path);
    if (!content) {
      response.status = 404;
      return;
    }
    response.set_content(std::string(content->begin(), content->end()), std::string(content_type_of(request.path)));
  });
  router_->Post("/ipc", [this](const httplib::Request& request, httplib::Response& response) {
    auto call = json::Value::parse(request.body);
    const json::Value* command = call && call->is_object() ? call->find("cmd") : nullptr;
    const json::Value* args = call && call->is_object() ? call->find("args") : nullptr;
    const json::Value* foreign = call && call->is_object() ? call->find("foreign") : nullptr;
    if (command == nullptr || !command->is_string() || (args != nullptr && !args->is_object())) {
      response.status = 400;
      return;
    }
    // The page's bridge marks a call that another frame's script made through it.
    bool from_elsewhere = foreign != nullptr && !(foreign->is_bool() && !foreign->as_bool());
    PageOrigin origin =
        from_elsewhere ? PageOrigin::remote("another frame's script, through the bridge of " + origin_) : PageOrigin::local();
    auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    on_call_(std::move(origin), Invocation{command->as_string(), args != nullptr ? *args : json::Value::object(),
                                           [answered](Reply r) { answered->set_value(std::move(r)); }});
    response.set_content(page_reply_text(reply.get()), "application/json");
  });
  router_->Post("/events", [this](const httplib::Request&, httplib::Response& response) {
    auto stream = std::make_shared<Stream>();
    {
      // A first comment, so that the page learns at once that the stream is
      // open; queued before any callback can reach the stream.
      MutexLock lock(stream->mutex);
      stream->pending.push_back(": open\n\n");
    }
    {
      MutexLock lock(mutex_);
      streams_.push_back(stream);
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink& sink) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
          MutexLock lock(stream->mutex);
          while (!stream->closed && stream->pending.empty() && std::chrono::steady_clock::now() < deadline) {
            lock.wait_until(stream->wake, deadline);
          }
          if (stream->closed) return false;
          while (!stream->pending.empty()) {
            std::string block = std::move(stream->pending.front());
            stream->pending.pop_front();
            if (!sink.write(block.data(), block.size())) return false;
          }
          return sink.is_writable();
        },
        [this, stream](bool) {
          MutexLock lock(mutex_);
          std::erase(streams_, stream);
        });
  });
}

LoopbackServer::~LoopbackServer() { stop(); }

Result<int> LoopbackServer::start(int port) {
  int bound = TRY(listener_.listen(port));
  host_ = "127.0.0.1:" + std::to_string(bound);
  origin_ = "http://" + host_;
  router_->set_listening(listener_.socket());
  listener_.start();
  return bound;
}

void LoopbackServer::stop() {
  {
    MutexLock lock(mutex_);
    for (auto& stream : streams_) {
      MutexLock stream_lock(stream->mutex);
      stream->closed = true;
      stream->wake.notify_all();
    }
  }
  router_->set_listening(-1);
  listener_.stop();
}

std::string LoopbackServer::page_url() const { return origin_ + "/?token=" + token_; }

void LoopbackServer::run_callback(std::uint64_t id, std::string_view payload_json) {
  std::string block =
      "data: {\"callback\":" + std::to_string(id) + ",\"payload\":" + std::string(payload_json) + "}\n\n";
  MutexLock lock(mutex_);
  for (auto& stream : streams_) {
    MutexLock stream_lock(stream->mutex);
    stream->pending.push_back(block);
    stream->wake.notify_all();
  }
}

bool LoopbackServer::admitted(const std::string& secret_header, const std::string& origin) {
  return !origin_.empty() && origin == origin_ && holds_page_secret(secret_header);
}

bool LoopbackServer::holds_page_secret(std::string_view secret_header) {
  MutexLock lock(mutex_);
  return std::any_of(page_secrets_.begin(), page_secrets_.end(),
                     [&](const std::string& secret) { return same_secret(secret_header, secret); });
}

}  // namespace tavio::app
