/*
 * Drives a bridge through its public calls, with a headless shell, a worker pool and a scripted
 * updater behind it, and compares the replies as exact JSON text. The fixture's `call` goes
 * through `send`, which parses the arguments and invokes the bridge, and then waits on a future,
 * because a reply may come from a pool thread. Effects beyond the reply are read from the shell's
 * record of calls, the names the test dispatcher accepted, the updater's log and the lines the
 * page callback collected. Resource, event and channel ids depend on the order of calls within a
 * test.
 */
#include "bridge/bridge_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/mutex.h"
#include "headless/headless_shell.h"
#include "json/writer.h"
#include "test_bridge.h"

namespace tavio::app {
namespace {

using namespace std::chrono_literals;

// A failure travels as a JSON string, so the expected text goes through the writer, which adds the
// quotes and escapes. This matters for messages that contain quotes themselves, such as `not
// string "yes"`.
Reply rejected(std::string_view text) {
  json::Writer w;
  w.string(text);
  return Reply{false, w.take()};
}

// A feed that offers 0.2.0 with a package of three chunks, or fails.
class ScriptedUpdater : public Updater {
 public:
  // Shared by the updater and its offers, and locked because the steps are added on a worker
  // thread while the test thread reads them. `get` returns a copy, so comparing it needs no lock.
  struct Log {
    Mutex mutex;
    std::vector<std::string> steps GUARDED_BY(mutex);
    void add(std::string step) {
      MutexLock lock(mutex);
      steps.push_back(std::move(step));
    }
    std::vector<std::string> get() {
      MutexLock lock(mutex);
      return steps;
    }
  };

  // Shares ownership of the log, so an offer the bridge keeps as a resource does not depend on the
  // updater object for it.
  class Offer : public PendingUpdate {
   public:
    explicit Offer(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    std::string current_version() const override { return "0.1.7"; }
    std::string version() const override { return "0.2.0"; }
    std::optional<std::string> date() const override { return "2026-12-01T00:00:00Z"; }
    std::optional<std::string> notes() const override { return std::nullopt; }
    json::Value raw_feed() const override { return *json::Value::parse(R"({"version":"0.2.0"})"); }
    // Reports everything synchronously, before it returns: a total of 30, three chunks of 10, then
    // the finish. The step is logged and `downloaded_` set only after that, so a logged "download"
    // means that the whole sequence was reported.
    Result<> download(const DownloadProgress& progress) override {
      progress({DownloadEvent::Kind::Started, 30});
      // The second field is the total length and the third the chunk length, so a progress event
      // leaves the second one empty.
      for (int i = 0; i < 3; ++i) progress({DownloadEvent::Kind::Progress, std::nullopt, 10});
      progress({DownloadEvent::Kind::Finished});
      log_->add("download");
      downloaded_ = true;
      return {};
    }
    Result<> install() override {
      // Makes the order of calls observable: an install without a download on the same offer fails
      // and leaves no step in the log.
      if (!downloaded_) return fail("Nothing downloaded");
      log_->add("install");
      return {};
    }

   private:
    std::shared_ptr<Log> log_;
    bool downloaded_ = false;
  };

  std::optional<std::string> failure;  // set before use
  // Read by `check` without a lock, like `failure`, so tests change either one only after the
  // previous call has been answered.
  bool offers = true;
  std::shared_ptr<Log> log = std::make_shared<Log>();

  // A set `failure` wins over `offers`, which lets a test turn on one after the other without
  // resetting anything. Each successful check creates a new offer that has nothing downloaded yet.
  Result<std::unique_ptr<PendingUpdate>> check() override {
    if (failure) return fail(*failure);
    // A null pointer is a success that means there is no update; the bridge answers it with
    // `null`, not with a failure.
    if (!offers) return std::unique_ptr<PendingUpdate>();
    return std::make_unique<Offer>(log);
  }
};

// Gives each test a new bridge, so ids start again at 1 and no listener, channel or resource
// carries over from another test.
class BridgeCoreTest : public ::testing::Test {
 protected:
  BridgeCoreTest() {
    bridge_ = tavio::testing::make_bridge(
        shell_, pool_,
        [this](Invocation& invocation) {
          // Answering false without touching `respond` leaves the reply to the bridge, which then
          // says "not found". Only accepted names are recorded, so `dispatched_` does not show
          // names that were offered and declined.
          if (invocation.command != "get_sync_status") return false;
          dispatched_.push_back(invocation.command);
          invocation.respond(Reply{true, R"({"is_syncing":false})"});
          return true;
        },
        updater_);
    // Flattens a callback into one line of window, callback id and payload, for example `main 7
    // {"event":...}`, so a test can compare window, order and content at once.
    bridge_->set_page_callback([this](const std::string& window, std::uint64_t id, std::string payload) {
      MutexLock lock(mutex_);
      page_.push_back(window + " " + std::to_string(id) + " " + payload);
    });
  }

  std::future<Reply> send(std::string command, std::string_view args = "{}", std::string window = "main",
                          PageOrigin origin = PageOrigin::local()) {
    // The reply function must be copyable to fit in a `std::function`, and a promise is not, so it
    // is held by a shared pointer. That also keeps it alive when the reply comes after `send` has
    // returned.
    auto answer = std::make_shared<std::promise<Reply>>();
    auto future = answer->get_future();
    auto parsed = json::Value::parse(args);
    EXPECT_TRUE(parsed) << args;
    bridge_->invoke(BridgeCall{std::move(window), std::move(origin), std::move(command), std::move(*parsed),
                               [answer](Reply reply) { answer->set_value(std::move(reply)); }});
    return future;
  }

  // The time limit turns a reply that never comes into a failed comparison instead of a hanging
  // test. The bare text `no answer` has no JSON quotes, so it cannot equal anything built by
  // `rejected`.
  Reply call(std::string command, std::string_view args = "{}", std::string window = "main",
             PageOrigin origin = PageOrigin::local()) {
    auto future = send(std::move(command), args, std::move(window), std::move(origin));
    if (future.wait_for(10s) != std::future_status::ready) return Reply{false, "no answer"};
    return future.get();
  }

  std::vector<std::string> page() {
    MutexLock lock(mutex_);
    return page_;
  }

  WorkerPool pool_;
  HeadlessShell shell_{{}, CallRecord::Kept};
  std::shared_ptr<ScriptedUpdater> updater_ = std::make_shared<ScriptedUpdater>();
  // Declared after the pool, the shell and the updater, so they exist when the constructor body
  // builds the bridge, and the fixture lets go of the bridge before it destroys them.
  std::shared_ptr<BridgeCore> bridge_;
  std::vector<std::string> dispatched_;
  Mutex mutex_;
  std::vector<std::string> page_ GUARDED_BY(mutex_);
};

TEST_F(BridgeCoreTest, ApplicationCommandsGoToTheDispatcher) {
  EXPECT_EQ(call("get_sync_status"), (Reply{true, R"({"is_syncing":false})"}));
  EXPECT_EQ(call("no_such_command"), rejected("Command no_such_command not found"));
  // Without the colon, `plugin` is an ordinary name: it reaches the dispatcher and gets "not
  // found", not the access list's refusal.
  EXPECT_EQ(call("plugin"), rejected("Command plugin not found"));
  EXPECT_EQ(dispatched_, std::vector<std::string>{"get_sync_status"});
}

// `name` becomes the suffix of the generated test name, so it has to be unique and made of
// characters that an identifier allows.
struct Refusal {
  const char* name;
  const char* command;
  const char* window;
  PageOrigin origin;
};

class Refused : public BridgeCoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WithTheAclText) {
  const Refusal& r = GetParam();
  EXPECT_EQ(call(r.command, "{}", r.window, r.origin),
            rejected(std::string("Command ") + r.command + " not allowed by ACL"));
  // The reply text alone would not show that nothing ran, so the dispatcher and the shell are
  // checked for traces too.
  EXPECT_TRUE(dispatched_.empty());
  EXPECT_TRUE(shell_.calls().empty());
}

// The first four rows are keys that the list does not grant to `main`. The others take calls that
// work for the local `main` page and change just the window or the origin. The last two show that
// a remote page is refused even where the list has no say: application commands and the channel
// fetch.
INSTANTIATE_TEST_SUITE_P(
    Calls, Refused,
    ::testing::Values(Refusal{"OutsideTheList", "plugin:window|close", "main", PageOrigin::local()},
                      Refusal{"ShellExecute", "plugin:shell|execute", "main", PageOrigin::local()},
                      Refusal{"LogPlugin", "plugin:log|log", "main", PageOrigin::local()},
                      Refusal{"UnknownPlugin", "plugin:nope|x", "main", PageOrigin::local()},
                      Refusal{"OtherWindow", "plugin:dialog|open", "other", PageOrigin::local()},
                      Refusal{"RemotePagePlugin", "plugin:shell|open", "main",
                              PageOrigin::remote("https://x.example/")},
                      Refusal{"RemotePageAppCommand", "get_sync_status", "main",
                              PageOrigin::remote("https://x.example/")},
                      Refusal{"RemotePageChannel", "plugin:__channel__|fetch", "main",
                              PageOrigin::remote("https://x.example/")}),
    [](const auto& p) { return std::string(p.param.name); });

// A granted key gets past the access check and fails later with a text of its own, so a missing
// grant and a missing implementation can be told apart. Grants go by key, not by plugin:
// `window|title` is admitted here while `window|close` is refused above.
TEST_F(BridgeCoreTest, GrantedKeysWithoutCodeSaySo) {
  EXPECT_EQ(call("plugin:window|title"),
            rejected("Command plugin:window|title is allowed but not implemented by this application"));
  EXPECT_EQ(call("plugin:dialog|message", R"({"message":"hi"})"),
            rejected("Command plugin:dialog|message is allowed but not implemented by this application"));
}

// The About card shows the configuration's version, not a number of its own.
TEST_F(BridgeCoreTest, AppVersionIsTheConfigurationsVersion) {
  EXPECT_EQ(call("plugin:app|version"), (Reply{true, R"("0.1.7")"}));
  EXPECT_EQ(call("plugin:app|version", "{}", "main", PageOrigin::remote("https://x.example/")),
            rejected("Command plugin:app|version not allowed by ACL"));
  EXPECT_EQ(call("plugin:app|name"),
            rejected("Command plugin:app|name is allowed but not implemented by this application"));
}

struct OpenCase {
  const char* target;
  bool opened;
};

class ShellOpen : public BridgeCoreTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ShellOpen, OpensOnlyWebMailAndPhoneTargets) {
  std::string target = GetParam().target;
  // Building the object and writing it out escapes the target properly, which splicing it into a
  // JSON text would not do.
  json::Value args = json::Value::object();
  args["path"] = target;
  Reply reply = call("plugin:shell|open", args.write());
  if (GetParam().opened) {
    EXPECT_EQ(reply, (Reply{true, "null"}));
    EXPECT_EQ(shell_.calls(), std::vector<std::string>{"open " + target});
  } else {
    EXPECT_EQ(reply, rejected("Not allowed to open " + target +
                              ": only http://, https://, mailto: and tel: targets are opened"));
    EXPECT_TRUE(shell_.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ShellOpen,
                         ::testing::Values(OpenCase{"https://tavio.site/account", true},
                                           OpenCase{"http://localhost:5173/", true},
                                           OpenCase{"mailto:help@tavio.site", true}, OpenCase{"tel:0123456", true},
                                           OpenCase{"file:///etc/passwd", false}, OpenCase{"/etc/passwd", false},
                                           OpenCase{"relative/path.html", false},
                                           OpenCase{"javascript:alert(1)", false},
                                           OpenCase{"https://", false}, OpenCase{"https://a", false},
                                           OpenCase{"https://-evil", false}, OpenCase{"HTTPS://tavio.site", false},
                                           OpenCase{"", false}));

TEST_F(BridgeCoreTest, ShellOpenNeedsAPathAndNoProgram) {
  EXPECT_EQ(call("plugin:shell|open"), rejected("invalid args `path` for command `plugin:shell|open`: command "
                                                "plugin:shell|open missing required key path"));
  // An argument the bridge cannot honour is refused instead of ignored, and the target is not
  // opened in the default handler as a substitute.
  EXPECT_EQ(call("plugin:shell|open", R"({"path":"https://a.b","with":"firefox"})"),
            rejected("Opening with a chosen program is not supported: targets open in their default handler"));
  EXPECT_TRUE(shell_.calls().empty());
}

TEST_F(BridgeCoreTest, DialogOpenAnswersTheChosenFolderOrNull) {
  std::string options = R"({"options":{"directory":true,"multiple":false,"title":"Select your site folder"}})";
  // Until a choice is set the headless shell picks no folder, and that is a successful `null`. The
  // picker still ran, which is why two calls are recorded at the end.
  EXPECT_EQ(call("plugin:dialog|open", options), (Reply{true, "null"}));
  shell_.set_folder_choice("/home/me/My Site");
  EXPECT_EQ(call("plugin:dialog|open", options), (Reply{true, R"("/home/me/My Site")"}));
  EXPECT_EQ(shell_.calls(), (std::vector<std::string>{"pick_folder Select your site folder",
                                                       "pick_folder Select your site folder"}));
}

// `directory` has to be given as true; leaving out the options counts as not asking for a folder.
// A value of the wrong type gets an argument error instead of the general refusal, and in no case
// does the picker open.
TEST_F(BridgeCoreTest, DialogOpenPicksOnlyOneFolder) {
  Reply refused = rejected("The file dialog of this application only chooses one folder");
  EXPECT_EQ(call("plugin:dialog|open", R"({"options":{"directory":false}})"), refused);
  EXPECT_EQ(call("plugin:dialog|open", R"({"options":{"directory":true,"multiple":true}})"), refused);
  EXPECT_EQ(call("plugin:dialog|open", R"({})"), refused);
  EXPECT_EQ(call("plugin:dialog|open", R"({"options":{"directory":"yes"}})"),
            rejected("invalid args `options` for command `plugin:dialog|open`: `directory` must be a boolean, not "
                     "string \"yes\""));
  EXPECT_TRUE(shell_.calls().empty());
}

TEST_F(BridgeCoreTest, EventsReachTheListenersUntilTheyUnlisten) {
  Reply first = call("plugin:event|listen", R"({"event":"tray-sync-now","target":{"kind":"Any"},"handler":7})");
  Reply second = call("plugin:event|listen", R"({"event":"tray-sync-now","target":{"kind":"Any"},"handler":8})");
  Reply other = call("plugin:event|listen", R"({"event":"tray-check-update","target":{"kind":"Any"},"handler":9})");
  // Event ids come from one counter shared by all event names, so the listener of the other event
  // gets 3, not 1.
  EXPECT_EQ(first, (Reply{true, "1"}));
  EXPECT_EQ(second, (Reply{true, "2"}));
  EXPECT_EQ(other, (Reply{true, "3"}));

  bridge_->emit("tray-sync-now", "null");
  // Read straight after `emit` without waiting, so this relies on the page callback running inside
  // the call, in the order of registration.
  EXPECT_EQ(page(), (std::vector<std::string>{R"(main 7 {"event":"tray-sync-now","id":1,"payload":null})",
                                              R"(main 8 {"event":"tray-sync-now","id":2,"payload":null})"}));

  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"tray-sync-now","eventId":1})"), (Reply{true, "null"}));
  // Removing an id that does not exist is answered like a real removal, so a page may unlisten
  // twice without an error.
  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"tray-sync-now","eventId":99})"), (Reply{true, "null"}));
  bridge_->emit("tray-sync-now", "null");
  bridge_->page_loaded("main");
  bridge_->emit("tray-sync-now", "null");
  bridge_->emit("tray-check-update", "null");
  // Two lines come from the first emit and one from the second, where only handler 8 was left. The
  // two emits after the reload add nothing, which gives 3.
  EXPECT_EQ(page().size(), 3u);
  EXPECT_EQ(page().back(), R"(main 8 {"event":"tray-sync-now","id":2,"payload":null})");
}

TEST_F(BridgeCoreTest, ListenNeedsAnEventAndAHandler) {
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"x","handler":"seven"})"),
            rejected("invalid args `handler` for command `plugin:event|listen`: invalid type: string \"seven\", "
                     "expected u64"));
  EXPECT_EQ(call("plugin:event|listen", R"({"handler":1})"),
            rejected("invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing "
                     "required key event"));
}

// `rid` names the stored offer in later download, install and close calls. Missing notes appear as
// a `null` body instead of being left out, and the raw feed is embedded as an object, not as a
// string.
TEST_F(BridgeCoreTest, UpdateCheckAnswersTheOfferWithItsResource) {
  EXPECT_EQ(call("plugin:updater|check"),
            (Reply{true, R"({"currentVersion":"0.1.7","version":"0.2.0","date":"2026-12-01T00:00:00Z","body":null,)"
                         R"("rawJson":{"version":"0.2.0"},"rid":1})"}));
  updater_->offers = false;
  EXPECT_EQ(call("plugin:updater|check"), (Reply{true, "null"}));
  updater_->failure = "Could not fetch a valid release JSON from the remote";
  EXPECT_EQ(call("plugin:updater|check"), rejected("Could not fetch a valid release JSON from the remote"));
}

TEST_F(BridgeCoreTest, DownloadAndInstallReportsProgressOverTheChannel) {
  // Stores the offer as resource 1, which the later call names. Without it the rest of the test
  // has nothing to work on, hence the assertion that stops here.
  ASSERT_TRUE(call("plugin:updater|check").ok);
  auto fetched = send("plugin:__channel__|fetch", R"({"channel":5})");
  ASSERT_EQ(fetched.wait_for(10s), std::future_status::ready);  // nothing opened it: it has ended
  EXPECT_EQ(fetched.get(), (Reply{true, R"({"messages":[],"end":true})"}));

  EXPECT_EQ(call("plugin:updater|download_and_install", R"({"rid":1,"onEvent":"__CHANNEL__:5"})"),
            (Reply{true, "null"}));
  EXPECT_EQ(updater_->log->get(), (std::vector<std::string>{"download", "install"}));
  // One fetch returns all five messages together with `end`, because nobody was fetching during
  // the download. Getting `"end":true` needs the bridge to drop its last sender before it replies;
  // a later release could let this fetch see the channel still open.
  EXPECT_EQ(call("plugin:__channel__|fetch", R"({"channel":5})"),
            (Reply{true, R"({"messages":[{"event":"Started","data":{"contentLength":30}},)"
                         R"({"event":"Progress","data":{"chunkLength":10}},)"
                         R"({"event":"Progress","data":{"chunkLength":10}},)"
                         R"({"event":"Progress","data":{"chunkLength":10}},)"
                         R"({"event":"Finished"}],"end":true})"}));
  // Another window has no such channel.
  EXPECT_EQ(call("plugin:__channel__|fetch", R"({"channel":5})", "other"),
            (Reply{true, R"({"messages":[],"end":true})"}));
}

TEST_F(BridgeCoreTest, DownloadThenInstallAndClose) {
  ASSERT_TRUE(call("plugin:updater|check").ok);
  // A malformed channel reference fails the call before the download starts, which the empty log
  // confirms.
  EXPECT_EQ(call("plugin:updater|download", R"({"rid":1,"onEvent":"__CHANNEL__:x"})"),
            rejected("invalid args `onEvent` for command `plugin:updater|download`: not a channel"));
  EXPECT_TRUE(updater_->log->get().empty());
  EXPECT_EQ(call("plugin:updater|install", R"({"rid":1})"), rejected("Nothing downloaded"));
  // `onEvent` is optional: without it the download runs and its progress goes nowhere.
  EXPECT_EQ(call("plugin:updater|download", R"({"rid":1})"), (Reply{true, "null"}));
  EXPECT_EQ(call("plugin:updater|install", R"({"rid":1})"), (Reply{true, "null"}));
  // Closing removes the offer, so its id is unknown to a second close and to an install, although
  // the download had succeeded.
  EXPECT_EQ(call("plugin:resources|close", R"({"rid":1})"), (Reply{true, "null"}));
  EXPECT_EQ(call("plugin:resources|close", R"({"rid":1})"), rejected("Resource 1 does not exist"));
  EXPECT_EQ(call("plugin:updater|install", R"({"rid":1})"), rejected("Resource 1 does not exist"));
  // Both arguments are bad here, and the answer names the resource: the id is looked up before the
  // channel reference is judged.
  EXPECT_EQ(call("plugin:updater|download", R"({"rid":2,"onEvent":"__CHANNEL__:x"})"),
            rejected("Resource 2 does not exist"));
}

TEST(BridgeWithoutUpdater, UpdaterKeysSayThereIsNone) {
  WorkerPool pool;
  HeadlessShell shell;
  auto bridge = tavio::testing::make_bridge(shell, pool, {});
  // None of these calls passes a `rid`, yet each answer speaks of the updater, so its presence is
  // checked before the arguments are.
  for (std::string command : {"check", "download", "download_and_install", "install"}) {
    std::promise<Reply> answer;
    bridge->invoke(BridgeCall{"main", PageOrigin::local(), "plugin:updater|" + command, json::Value::object(),
                              [&](Reply reply) { answer.set_value(std::move(reply)); }});
    EXPECT_EQ(answer.get_future().get(),
              rejected("Command plugin:updater|" + command + " is not available: this build has no updater"));
  }
}

}  // namespace
}  // namespace tavio::app
