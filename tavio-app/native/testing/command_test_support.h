#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "config/config.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/worker_pool.h"
#include "db/sqlite.h"
#include "fake_service/fake_service.h"
#include "headless/headless_shell.h"
#include "json/value.h"
#include "user_folders_env.h"
#include "wait_ceiling.h"

namespace tavio::app {
// Replies print as their text in test failures.
inline void PrintTo(const Reply& reply, std::ostream* out) {
  *out << (reply.ok ? "resolved " : "rejected ") << reply.json;
}
}  // namespace tavio::app

// The application as a command sees it: the state built by the real start-up
// over temporary per-user folders, pointed at the fake service, with the
// full command table behind the real dispatcher.
namespace tavio::app::testing {

class CommandHarness {
 public:
  // `base_url` overrides the fake service's address (a closed port, say).
  explicit CommandHarness(std::string base_url = {}, bool start = true) {
    Config config = Config::defaults();
    config.api_base_url = base_url.empty() ? service_.url() : std::move(base_url);
    EXPECT_TRUE(config.save());
    if (start) this->start();
  }

  // Builds the state and the dispatcher; files written before it are read.
  void start() {
    auto created = AppState::create();
    ASSERT_TRUE(created) << created.error().chain();
    state_ = std::make_shared<AppState>(std::move(*created));
    dispatcher_ = std::make_unique<Dispatcher>(command_table(shell_), state_, pool_);
  }

  AppState& state() { return *state_; }
  tavio::testing::FakeService& service() { return service_; }
  HeadlessShell& shell() { return shell_; }
  const tavio::testing::TempDir& home() const { return env_.root(); }

  // Calls the command through the dispatcher and waits for its answer.
  Reply call(std::string_view command, std::string_view args_json = "{}") {
    auto args = json::Value::parse(args_json);
    EXPECT_TRUE(args) << args_json;
    return call_with(command, std::move(*args));
  }
  // For arguments that JSON text cannot carry (bytes that are not UTF-8).
  Reply call_with(std::string_view command, json::Value args) {
    std::future<Reply> reply = send(command, std::move(args));
    if (reply.wait_for(tavio::testing::kWaitCeiling) != std::future_status::ready) return Reply{false, "no answer"};
    return reply.get();
  }
  // Dispatches the call and returns at once; the future holds its answer.
  std::future<Reply> send(std::string_view command, json::Value args) {
    auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    Invocation invocation{std::string(command), std::move(args),
                          [answered](Reply r) { answered->set_value(std::move(r)); }};
    if (!dispatcher_->dispatch(invocation)) answered->set_value(Reply{false, "not dispatched"});
    return reply;
  }

 private:
  tavio::testing::UserFoldersEnv env_;
  tavio::testing::FakeService service_;
  HeadlessShell shell_{{}, CallRecord::Kept};
  std::shared_ptr<AppState> state_;
  WorkerPool pool_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// Runs one statement on index.db, for rows the commands cannot make.
template <class... Args>
void run_sql(const std::filesystem::path& db_path, std::string_view sql, const Args&... args) {
  auto conn = db::Connection::open(db_path.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(conn) << conn.error().chain();
  auto done = conn->execute(sql, args...);
  ASSERT_TRUE(done) << done.error().chain();
}

// index.db's write lock as another program holds it (a second copy of the
// program, a backup tool): a connection of its own, outside this process's
// write turns, in a write transaction until release() or its end.
class OtherProgramsWriteLock {
 public:
  explicit OtherProgramsWriteLock(const std::filesystem::path& db_path)
      : conn_(db::Connection::open(db_path.string(), SQLITE_OPEN_READWRITE)) {
    EXPECT_TRUE(conn_) << conn_.error().chain();
    if (conn_) held_ = conn_->execute_batch("BEGIN IMMEDIATE").has_value();
    EXPECT_TRUE(held_);
  }
  ~OtherProgramsWriteLock() { release(); }
  OtherProgramsWriteLock(const OtherProgramsWriteLock&) = delete;
  OtherProgramsWriteLock& operator=(const OtherProgramsWriteLock&) = delete;

  void release() {
    if (held_) {
      EXPECT_TRUE(conn_->execute_batch("ROLLBACK"));
    }
    held_ = false;
  }

 private:
  Result<db::Connection> conn_;
  bool held_ = false;
};

inline Reply ok(std::string_view json) { return Reply{true, std::string(json)}; }
// A rejection with this display text.
inline Reply rejected(std::string_view text) {
  json::Writer w;
  w.string(text);
  return Reply{false, w.take()};
}

}  // namespace tavio::app::testing
