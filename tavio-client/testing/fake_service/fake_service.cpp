#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/file_io.h"
#include "fake_service/impl.h"

namespace tavio::testing {

namespace {

// Enough workers that held requests do not starve the others.
constexpr std::size_t kWorkers = 32;

RecordedRequest record_of(const httplib::Request& request, std::string body) {
  RecordedRequest recorded{.method = request.method, .target = request.target, .path = request.path,
                           .headers = {}, .body = std::move(body),
                           .received_at = std::chrono::steady_clock::now()};
  for (const auto& [name, value] : request.headers) {
    // httplib adds these itself; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
      continue;
    }
    recorded.headers.emplace_back(name, value);
  }
  return recorded;
}

// Fresh memory is faulted in a page at a time, which costs more than the
// loopback transfer that fills it; huge pages over the buffer's whole 2 MiB
// spans take one fault where there were 512. Advice only: the kernel may
// ignore it.
void advise_huge_pages(std::string& buffer) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + buffer.capacity()) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// The body straight into one buffer of the announced size: a large upload
// is neither regrown while it arrives nor copied afterwards.
std::optional<std::string> read_body(const httplib::Request& request, const httplib::ContentReader& reader,
                                     Hold* hold) {
  std::string body;
  body.reserve(request.get_header_value<std::uint64_t>("Content-Length"));
  advise_huge_pages(body);
  const bool whole = reader([&body, &hold](const char* data, std::size_t length) {
    body.append(data, length);
    if (hold != nullptr) std::exchange(hold, nullptr)->pass();
    return true;
  });
  if (!whole) return std::nullopt;
  return body;
}

// A scripted reply may answer again, so it is copied; a route's is moved,
// a manifest page being far larger than the copy is worth.
void write_reply(Reply reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  response.set_content("", 0, reply.content_type);
  response.body = std::move(reply.body);
}

}  // namespace

void FakeService::Impl::handle(const httplib::Request& request, std::string body, std::optional<Script> script,
                               httplib::Response& response) {
  auto recorded = std::make_shared<const RecordedRequest>(record_of(request, std::move(body)));
  journal.record(recorded);
  if (script) {
    if (script->delay.count() > 0) std::this_thread::sleep_for(script->delay);
    if (script->hold) script->hold->pass();
    if (script->reply) return write_reply(*script->reply, response);
  }
  fake::Call call{.request = *recorded, .query = {request.params.begin(), request.params.end()},
                  .body = fake::SharedBytes(recorded, &recorded->body)};
  Reply reply = router.answer(call);
  // Only reads come as GET; everything else may have changed the state, which
  // is on disk before the client has the answer.
  if (request.method != "GET") persist();
  write_reply(std::move(reply), response);
}

void FakeService::Impl::persist() {
  if (!folder) return;
  if (auto saved = folder->save(state); !saved) {
    std::fprintf(stderr, "Failed to save the service's state: %s\n", saved.error().message().c_str());
  }
}

FakeService::FakeService(FakeServiceOptions options) : impl_(std::make_unique<Impl>()) {
  set_render_builds(options.render_builds);
  if (options.state_folder) {
    if (auto created = create_folder(*options.state_folder, 0700); !created) {
      throw std::runtime_error("fake service: cannot create " + options.state_folder->string() + ": " +
                               created.error().message());
    }
    impl_->folder.emplace(*options.state_folder);
    if (auto loaded = impl_->folder->load(impl_->state); !loaded) {
      throw std::runtime_error("fake service: " + loaded.error().message());
    }
  }
  auto& server = impl_->server;
  // The server makes its workers only once it runs; the promise tells when
  // they are there, so a start leaves no thread of the service to come.
  server.new_task_queue = [ready = impl_->workers_ready] {
    auto* workers = new httplib::ThreadPool(kWorkers);
    ready->set_value();
    return workers;
  };
  // Headers and body go out in separate writes; without this each answer
  // waits for the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000000);
  // An idle kept-alive connection delays shutdown by up to this much.
  server.set_keep_alive_timeout(1);
  // Without the library's SO_REUSEPORT, so that a port another server
  // listens on is refused rather than shared with it.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    impl_->handle(request, {}, impl_->scripts.take(request.method, request.path), response);
  };
  // Requests with a body hand it over as it arrives; a broken one is left
  // unanswered by the routes, with httplib's own status.
  auto handle_body = [this](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    auto script = impl_->scripts.take(request.method, request.path);
    if (auto body = read_body(request, reader, script ? script->body_hold.get() : nullptr)) {
      impl_->handle(request, std::move(*body), std::move(script), response);
    }
  };
  server.Get(".*", handle);
  server.Post(".*", handle_body);
  server.Put(".*", handle_body);
  server.Delete(".*", handle_body);
  server.Delete(".*", handle);  // one without a body
  server.Patch(".*", handle_body);
  server.Options(".*", handle);

  if (options.port > 0) {
    if (!server.bind_to_port("127.0.0.1", options.port)) {
      throw std::runtime_error("fake service: cannot bind to 127.0.0.1:" + std::to_string(options.port));
    }
    impl_->port = options.port;
  } else {
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("fake service: cannot bind to 127.0.0.1");
  }
  impl_->state.base_url = "http://127.0.0.1:" + std::to_string(impl_->port);
  if (options.page_styles) impl_->state.page_styles.emplace(*options.page_styles);
  fake::add_auth_routes(impl_->router, impl_->state);
  fake::add_sync_routes(impl_->router, impl_->state);
  fake::add_structure_routes(impl_->router, impl_->state);
  fake::add_site_routes(impl_->router, impl_->state);
  fake::add_content_routes(impl_->router, impl_->state);
  fake::add_build_routes(impl_->router, impl_->state);
  fake::add_site_file_routes(impl_->router, impl_->state);
  fake::add_subscription_routes(impl_->router, impl_->state);
  fake::add_journal_routes(impl_->router, impl_->journal);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() is ignored until the server runs, so wait for it.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->workers_ready->get_future().wait();
}

FakeService::~FakeService() {
  impl_->scripts.release_holds();
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeService::url() const { return impl_->state.base_url; }
int FakeService::port() const { return impl_->port; }

void FakeService::script(std::string_view method, std::string_view path, Script script) {
  impl_->scripts.add(method, path, std::move(script));
}
void FakeService::clear_scripts() { impl_->scripts.clear(); }

std::vector<RecordedRequest> FakeService::journal() const { return impl_->journal.all(); }
std::vector<RecordedRequest> FakeService::journal(std::string_view method, std::string_view path) const {
  return impl_->journal.matching(method, path);
}
void FakeService::clear_journal() { impl_->journal.clear(); }
bool FakeService::wait_for_requests(std::string_view method, std::string_view path, std::size_t count,
                                    std::chrono::milliseconds timeout) const {
  return impl_->journal.wait_for(method, path, count, timeout);
}

}  // namespace tavio::testing
