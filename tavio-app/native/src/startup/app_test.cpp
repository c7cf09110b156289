/*
 * Runs the application's start-up against a HeadlessShell and a temporary home folder. Most tests
 * that need it running call start(), which puts run_app on a second thread; the auto-start
 * callback hands its handles back through a promise, and the test then drives the shell and ends
 * with quit(). Tests of start-up failures call run_app directly on their own thread, and tests of
 * config.json and credentials.json call AppState::create without any shell. The files a test needs
 * must be in place before either call, since they are read while the state is built.
 */
#include "startup/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "api/client.h"
#include "base/file_io.h"
#include "base/file_limits.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "shell_thread.h"
#include "user_folders_env.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AppTest : public ::testing::Test {
 protected:
  // run_ is valid only while nobody has taken its result, so after quit() this does nothing.
  // Otherwise the shell is told to exit and the run is waited for here, before the members it uses
  // are destroyed.
  ~AppTest() override {
    if (run_.valid()) {  // a test that failed before quitting
      shell_.exit(0);
      run_.wait();
    }
  }

  // The XDG default places below env_'s root; what a test writes here is what start-up reads.
  fs::path config_dir() const { return env_.root() / ".config/tavio/tavio-client"; }
  fs::path data_dir() const { return env_.root() / ".local/share/tavio/tavio-client"; }

  // An ofstream does not create folders, so they are made first. The stream is a temporary, so the
  // file is closed and complete when this returns.
  void write_config(std::string_view text) const {
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "config.json") << text;
  }

  // Starts the application on a thread of its own, as the program's main
  // thread would run it; `auto_started` is set once the auto-start runs.
  void start(CommandTable commands = {}) {
    // The lambda owns the command table but reaches the shell, the pool and the promise through
    // this, so the fixture has to outlive the run.
    run_ = std::async(std::launch::async, [this, commands = std::move(commands)] {
      return run_app(shell_, pool_,
                     AppParts{.commands = commands, .auto_start = [this](AutoStartHandles handles) {
                                // A promise takes one value; a second auto-start in the same test
                                // would throw here.
                                auto_start_.set_value(std::move(handles));
                              }});
    });
  }

  // May be called once per test, because a promise gives out its future only once.
  AutoStartHandles wait_for_auto_start() {
    auto handles = auto_start_.get_future();
    EXPECT_EQ(handles.wait_for(10s), std::future_status::ready);
    return handles.get();
  }

  // Leaves through the tray as a user would and answers run_app's exit code. get() empties run_,
  // which tells the destructor that there is nothing left to end.
  int quit() {
    shell_.choose_tray_item("quit");
    EXPECT_EQ(run_.wait_for(10s), std::future_status::ready);
    return run_.get();
  }

  bool settle() { return tavio::testing::settle(shell_); }

  // Declared first, so the environment is set before the members below are built and lasts until
  // they are gone.
  tavio::testing::UserFoldersEnv env_;
  log::Capture log_;
  WorkerPool pool_;
  HeadlessShell shell_{{}, CallRecord::Kept};
  std::promise<AutoStartHandles> auto_start_;
  // Declared last and so destroyed first: a future from std::async waits for its thread on
  // destruction, while the shell, the pool and the promise still exist.
  std::future<int> run_;
};

TEST_F(AppTest, StartsInOrderAndQuitsWithZero) {
  fs::path site = env_.root() / "site";
  write_config(R"({"root_folder":")" + site.string() + R"(","api_base_url":"https://api.example/"})");
  start();
  AutoStartHandles handles = wait_for_auto_start();
  // Comparing the whole list checks the order and also that no other shell call was recorded by
  // the time auto-start ran.
  EXPECT_EQ(shell_.calls(), (std::vector<std::string>{"set_setup_hook", "create_window main", "create_tray tavio-tray",
                                                       "on_window_event main"}));
  EXPECT_EQ(handles.db_path, data_dir() / "index.db");
  EXPECT_EQ(handles.current_folder->get(), std::optional<fs::path>(site));
  EXPECT_FALSE(handles.is_watching->get());
  EXPECT_FALSE(handles.is_syncing->get());
  EXPECT_EQ(handles.last_sync->get(), std::nullopt);
  // The slot exists but holds no watcher, because this fixture's auto-start only passes the
  // handles on and starts nothing.
  EXPECT_EQ(*handles.watch_slot->lock(), nullptr);
  ASSERT_NE(handles.api_client, nullptr);
  EXPECT_EQ(handles.api_client->base_url(), "https://api.example");
  EXPECT_FALSE(handles.api_client->is_authenticated());
  EXPECT_EQ(quit(), 0);
}

TEST_F(AppTest, CloseRequestHidesTheWindow) {
  start();
  wait_for_auto_start();
  shell_.request_close("main");
  // The second request meets a window that is already hidden. It must be handled like the first,
  // which is why two log lines are expected below.
  shell_.request_close("main");
  ASSERT_TRUE(settle());
  EXPECT_FALSE(shell_.window_visible("main"));
  // Hidden, not destroyed: the window object has to survive so that the tray's "show" can bring it
  // back.
  EXPECT_NE(shell_.window("main"), nullptr);
  EXPECT_EQ(log_.messages(log::Level::Info, kAppLog),
            (std::vector<std::string>{"Window hidden to tray", "Window hidden to tray"}));
  shell_.choose_tray_item("show");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(shell_.window_visible("main"));
  EXPECT_EQ(quit(), 0);
}

// start() is given no table here, so "login" has no handler. The reply is still delivered, as a
// failure whose body is a JSON string, hence the quotes inside the raw literal.
TEST_F(AppTest, UnknownCommandsAreNotFound) {
  start();
  wait_for_auto_start();
  std::promise<Reply> answer;
  shell_.invoke(Invocation{"login", json::Value::object(), [&](Reply reply) { answer.set_value(reply); }});
  auto reply = answer.get_future();
  ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reply.get(), (Reply{false, R"("Command login not found")"}));
  EXPECT_EQ(quit(), 0);
}

TEST_F(AppTest, QuitDoesNotWaitForARunningCommand) {
  std::promise<void> started, release;
  // Shared because the handler below is copied into the table, and a plain future can only be
  // moved.
  std::shared_future<void> released = release.get_future().share();
  start({{"hold", [&started, released](const CommandCall&) {
            started.set_value();
            released.wait();
            return Reply{true, "null"};
          }}});
  wait_for_auto_start();
  shell_.invoke(Invocation{"hold", json::Value::object(), [](Reply) {}});
  // Makes sure the handler is already blocked on a pool thread; otherwise quitting could win
  // simply because the command had not begun.
  ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(quit(), 0);
  release.set_value();  // lets the pool wind down at the end of the test
}

TEST_F(AppTest, StateThatCannotBeBuiltStopsStartUp) {
  fs::create_directories(env_.root() / ".local");
  // data_dir() lies below .local/share, so a regular file at that name keeps the data folder from
  // being created.
  std::ofstream(env_.root() / ".local/share") << "a file where the data folder belongs";
  ::testing::internal::CaptureStderr();
  int code = run_app(shell_, pool_, AppParts{});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_TRUE(err.starts_with("Failed to initialize app state: ")) << err;
  // No call at all, not even the setup hook: the state is built before the shell is touched.
  EXPECT_TRUE(shell_.calls().empty());
}

// A build of the context that fails as a configured http feed makes it fail.
Result<AppContext> context_with_insecure_feed() {
  ApplicationConfig config = application_config();
  config.updater.endpoints = {"http://releases.example/releases/latest/update.json"};
  return build_app_context(config, embedded_asset_table());
}

// The whole of stderr, final newline included. Both tests below compare for equality, so any extra
// output would fail them.
constexpr const char* kContextFailedLine =
    "The generated application context failed during its creation: The configured updater endpoint must use a "
    "secure protocol like `https`.\n";

TEST_F(AppTest, ContextThatCannotBeBuiltStopsBeforeAnyWindow) {
  ::testing::internal::CaptureStderr();
  int code = run_app(shell_, pool_, AppParts{.build_context = context_with_insecure_feed});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(err, kContextFailedLine);
  // The hook is recorded but no window, which places the context's build after the state and the
  // hook and before the first window.
  EXPECT_EQ(shell_.calls(), (std::vector<std::string>{"set_setup_hook"}));
  EXPECT_EQ(shell_.context(), nullptr);
}

TEST_F(AppTest, ContextThatCannotBeBuiltEndsTheProcessWith101) {
  // This style starts the test program anew for the child instead of only forking it. A bare fork
  // copies just the calling thread, so threads owned by the fixture would be missing in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The run happens inside the child, where end_process turns run_app's result into the exit code
  // that is checked.
  EXPECT_EXIT(end_process(run_app(shell_, pool_, AppParts{.build_context = context_with_insecure_feed})),
              ::testing::ExitedWithCode(101), ::testing::Eq(kContextFailedLine));
}

TEST_F(AppTest, ContextIsBuiltOnItsOwnThreadBeforeTheWindowAndHandedOverWhole) {
  std::thread::id runner, builder;
  std::vector<std::string> calls_while_building;
  // Started by hand because start() has no way to pass a build_context.
  run_ = std::async(std::launch::async, [&] {
    runner = std::this_thread::get_id();
    return run_app(shell_, pool_,
                   AppParts{.auto_start = [this](AutoStartHandles handles) { auto_start_.set_value(std::move(handles)); },
                            .build_context = [&]() -> Result<AppContext> {
                              builder = std::this_thread::get_id();
                              // A copy of the calls made so far, taken in the middle of the build;
                              // the count of zero below shows that the window had not been created
                              // yet.
                              calls_while_building = shell_.calls();
                              return build_app_context();
                            }});
  });
  wait_for_auto_start();
  // A default id belongs to no thread, so this proves that the builder ran at all. Without it the
  // next check could pass on an untouched variable.
  EXPECT_NE(builder, std::thread::id());
  EXPECT_NE(builder, runner);
  EXPECT_EQ(std::count(calls_while_building.begin(), calls_while_building.end(), "create_window main"), 0);
  ASSERT_TRUE(settle());
  const AppContext* context = shell_.context();
  ASSERT_NE(context, nullptr);
  // Pinned to the package's version, so a version change has to be made here as well.
  EXPECT_EQ(context->package.version, (SemVer{0, 1, 7, "", ""}));
  EXPECT_EQ(context->config.windows.size(), 1u);
  EXPECT_EQ(quit(), 0);
}

TEST_F(AppTest, PluginCommandsGoThroughTheAccessList) {
  start();
  wait_for_auto_start();
  // Sends one command and waits for its reply. The promise is shared with the callback so that it
  // lives as long as either side needs it. args must be valid JSON, as the parse result is used
  // unchecked.
  auto call = [this](std::string command, std::string_view args) {
    auto answer = std::make_shared<std::promise<Reply>>();
    auto reply = answer->get_future();
    shell_.invoke(Invocation{std::move(command), *json::Value::parse(args),
                             [answer](Reply r) { answer->set_value(std::move(r)); }});
    EXPECT_EQ(reply.wait_for(10s), std::future_status::ready);
    return reply.get();
  };
  // Three different outcomes: a command refused by the access list, one allowed and answered with
  // null since no folder was set to be picked, and one allowed that fails because start() passes
  // no make_updater.
  EXPECT_EQ(call("plugin:window|close", "{}"), (Reply{false, R"("Command plugin:window|close not allowed by ACL")"}));
  EXPECT_EQ(call("plugin:dialog|open", R"({"options":{"directory":true,"title":"Select your site folder"}})"),
            (Reply{true, "null"}));
  EXPECT_EQ(call("plugin:updater|check", "{}"),
            (Reply{false, R"("Command plugin:updater|check is not available: this build has no updater")"}));
  EXPECT_EQ(quit(), 0);
}

// How a broken config.json is made, and a part of the reason its warning gives.
struct BrokenConfig {
  // Becomes the end of the test's name, so only letters, digits and underscores will do.
  const char* name;
  // A plain function pointer, so the makers can be lambdas only as long as they capture nothing.
  void (*make)(const fs::path& file);
  const char* reason;
};

class BrokenConfigTest : public AppTest, public ::testing::WithParamInterface<BrokenConfig> {};

// A FIFO would hang start-up for ever, a link to /dev/zero would fill memory.
TEST_P(BrokenConfigTest, GivesTheDefaultsWithOneWarningAndLeavesTheFile) {
  fs::create_directories(config_dir());
  const fs::path file = config_dir() / "config.json";
  GetParam().make(file);
  // Looks at the entry itself without following it: the link to /dev/zero counts as a symlink
  // here, not as a device, so replacing the link would be noticed at the end.
  const auto before = fs::symlink_status(file).type();
  auto state = AppState::create();
  ASSERT_TRUE(state.has_value()) << state.error().chain();
  EXPECT_EQ(state->config, Config::defaults());
  EXPECT_EQ(state->current_folder->get(), std::nullopt);
  EXPECT_FALSE(state->show_debug_logs->get());

  auto warnings = log_.messages(log::Level::Warn, kAppLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(GetParam().reason), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("using the defaults"), std::string::npos) << warnings[0];
  // Levels that sort after Warn may carry other messages; every remaining event has to be the one
  // warning.
  for (const log::Event& e : log_.events()) EXPECT_TRUE(e.level > log::Level::Warn || e.message == warnings[0]) << e.message;
  EXPECT_EQ(fs::symlink_status(file).type(), before);
}

// The size case is one byte over the limit: for 1 MiB that is 1,048,577 spaces. Spaces alone are
// not JSON either, so expecting the size as the reason shows that the limit is applied before
// parsing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenConfigTest,
    ::testing::Values(
        BrokenConfig{"not_json", [](const fs::path& f) { std::ofstream(f) << "{not json"; }, "Failed to parse config JSON"},
        BrokenConfig{"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "Not a regular file"},
        BrokenConfig{"link_to_dev_zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                     "Not a regular file"},
        BrokenConfig{"over_the_size_limit",
                     [](const fs::path& f) { std::ofstream(f) << std::string(kSettingsFileLimit + 1, ' '); },
                     "File is larger than 1 MiB"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, SettingsOfConfigReachTheState) {
  // No folder is created at /srv/site: the state takes the configured path as it is written.
  write_config(R"({"root_folder":"/srv/site","api_base_url":"https://x.example","show_debug_logs":true})");
  auto state = AppState::create();
  ASSERT_TRUE(state.has_value()) << state.error().chain();
  EXPECT_EQ(state->current_folder->get(), std::optional<fs::path>("/srv/site"));
  EXPECT_TRUE(state->show_debug_logs->get());
  EXPECT_EQ(state->credentials_path, data_dir() / "credentials.json");
}

// Names already taken beside credentials.json, and the name the unreadable file gets.
struct TakenNames {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  // The first free name in the order credentials.json.corrupt, then .corrupt.1, .corrupt.2 and so
  // on.
  std::string aside;
};

class CorruptCredentialsTest : public AppTest, public ::testing::WithParamInterface<TakenNames> {};

// An earlier unreadable file is never overwritten, and a folder in the way
// does not stop start-up.
TEST_P(CorruptCredentialsTest, AreSetAsideUnderAFreeNameAndTheUserIsSignedOut) {
  fs::create_directories(data_dir());
  for (const std::string& name : GetParam().files) std::ofstream(data_dir() / name) << "earlier " << name;
  // The inner folder makes a loss visible: if the folder in the way were replaced or emptied,
  // "keep" would be gone at the end.
  for (const std::string& name : GetParam().folders) fs::create_directories(data_dir() / name / "keep");
  // JSON cut off in the middle of a value, as a half-finished write would leave it.
  std::ofstream(data_dir() / "credentials.json") << "{\"email\": tru";

  auto state = AppState::create();
  ASSERT_TRUE(state.has_value()) << state.error().chain();
  EXPECT_FALSE(state->api_client->is_authenticated());
  EXPECT_FALSE(fs::exists(data_dir() / "credentials.json"));
  EXPECT_EQ(read_file(data_dir() / GetParam().aside), "{\"email\": tru");
  for (const std::string& name : GetParam().files) EXPECT_EQ(read_file(data_dir() / name), "earlier " + name);
  for (const std::string& name : GetParam().folders) EXPECT_TRUE(fs::is_directory(data_dir() / name / "keep"));
  auto warnings = log_.messages(log::Level::Warn, kAppLog);
  ASSERT_EQ(warnings.size(), 1u);
  // The " and" after the path pins the end of the name. Without it, a search for
  // credentials.json.corrupt would also match a warning about credentials.json.corrupt.1.
  EXPECT_NE(warnings[0].find((data_dir() / GetParam().aside).string() + " and"), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(
    Taken, CorruptCredentialsTest,
    ::testing::Values(TakenNames{"none", {}, {}, "credentials.json.corrupt"},
                      TakenNames{"earlier_file", {"credentials.json.corrupt"}, {}, "credentials.json.corrupt.1"},
                      TakenNames{"folder", {}, {"credentials.json.corrupt"}, "credentials.json.corrupt.1"},
                      TakenNames{"two_earlier",
                                 {"credentials.json.corrupt", "credentials.json.corrupt.1"},
                                 {},
                                 "credentials.json.corrupt.2"}),
    [](const auto& p) { return std::string(p.param.name); });

// Neither may hang start-up or fill memory; they are set aside like a broken file.
TEST_F(AppTest, SpecialFilesAtCredentialsAreSetAsideWithoutReading) {
  fs::create_directories(data_dir());
  const fs::path file = data_dir() / "credentials.json";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto from_fifo = AppState::create();
  ASSERT_TRUE(from_fifo.has_value()) << from_fifo.error().chain();
  EXPECT_EQ(fs::status(data_dir() / "credentials.json.corrupt").type(), fs::file_type::fifo);

  // The name is free again because the FIFO was moved away; creating a link over an existing entry
  // would throw.
  fs::create_symlink("/dev/zero", file);
  auto from_zero = AppState::create();
  ASSERT_TRUE(from_zero.has_value()) << from_zero.error().chain();
  // The FIFO holds the first name, so the link gets .1. It is the link that was moved, still
  // pointing at its target.
  EXPECT_EQ(fs::read_symlink(data_dir() / "credentials.json.corrupt.1"), "/dev/zero");
  // exists(file) would follow a link; asking for the entry's own status also catches a link left
  // behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  EXPECT_FALSE(from_zero->api_client->is_authenticated());
}

// The reader's account of a bad file can quote the file's strings.
TEST_F(AppTest, AStoredTokenInUnreadableCredentialsReachesNoLogOrError) {
  const std::string token = "eyJhbGciOi.stored-token";
  fs::create_directories(data_dir());
  // Valid JSON of the wrong shape, a bare string, so a message that quotes the value it found
  // would quote the token.
  std::ofstream(data_dir() / "credentials.json") << '"' << token << '"';
  auto state = AppState::create();
  ASSERT_TRUE(state.has_value()) << state.error().chain();
  EXPECT_FALSE(state->api_client->is_authenticated());
  // Without at least one event the loop below would pass while checking nothing.
  ASSERT_FALSE(log_.events().empty());
  for (const log::Event& e : log_.events()) EXPECT_EQ(e.message.find(token), std::string::npos) << e.message;

  // Where the file cannot be moved aside, start-up ends without showing it either.
  fs::rename(data_dir() / "credentials.json.corrupt", data_dir() / "credentials.json");
  // Takes every name that would be tried: n = 0 gives credentials.json.corrupt, n = 1 gives
  // credentials.json.corrupt.1, up to kMoveAsideNames - 1.
  for (int n = 0; n < kMoveAsideNames; ++n) {
    fs::create_directories(data_dir() / (n == 0 ? std::string("credentials.json.corrupt")
                                                : "credentials.json.corrupt." + std::to_string(n)) / "keep");
  }
  auto failed = AppState::create();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().chain().find(token), std::string::npos) << failed.error().chain();
}

}  // namespace
}  // namespace tavio::app
