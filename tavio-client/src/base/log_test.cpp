/*
 * Tests the filter rules on Filter values directly, and the console by the text it really prints.
 * Because install() sets state for the whole process, each console case runs in a forked child
 * with its own environment, whose standard output comes back through a pipe. The format and filter
 * tests emit the same sample events, so what differs between cases is the environment.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>

namespace tavio::log {
namespace {

struct FilterCase {
  const char* directives;
  Level level;
  const char* target;
  bool expected;
};

// Each row goes through console_filter(), so the default is Info throughout, even where the
// directives name another bare level.
TEST(ConsoleFilter, DirectivesOverTheAddedInfo) {
  const FilterCase cases[] = {
      // No directives: INFO and above everywhere.
      {"", Level::Info, "app_lib", true},
      {"", Level::Warn, "tavio_client::syncer", true},
      {"", Level::Error, "tavio_client::api::client", true},
      {"", Level::Debug, "tavio_client::indexer", false},
      // A bare level gives way to the added INFO.
      {"debug", Level::Debug, "tavio_client::config", false},
      {"trace", Level::Trace, "app_lib", false},
      {"warn", Level::Info, "app_lib", true},
      {"off", Level::Error, "app_lib", true},
      // A target directive sets its module and those below it, nothing else.
      {"app_lib::commands=debug", Level::Debug, "app_lib::commands", true},
      {"app_lib::commands=debug", Level::Debug, "app_lib::commands::sync", true},
      {"app_lib::commands=debug", Level::Debug, "app_lib", false},
      {"app_lib::commands=debug", Level::Debug, "app_lib::commandsx", false},
      {"app_lib::commands=debug", Level::Debug, "tavio_client::syncer", false},
      {"app_lib::commands=debug", Level::Info, "tavio_client::syncer", true},
      {"app_lib::commands=warn", Level::Info, "app_lib::commands", false},
      {"app_lib=off", Level::Error, "app_lib::tray", false},
      // The most specific target decides.
      {"tavio_client=debug,tavio_client::syncer=error", Level::Debug, "tavio_client::indexer", true},
      {"tavio_client=debug,tavio_client::syncer=error", Level::Warn, "tavio_client::syncer", false},
      // A bare target enables all of it.
      {"tavio_client::watcher", Level::Trace, "tavio_client::watcher", true},
      // Spaces and upper-case levels.
      {" info , app_lib = DEBUG ", Level::Debug, "app_lib", true},
      // Invalid directives are skipped, the valid ones around them kept.
      {"app_lib=loud,tavio_client::auth=debug", Level::Debug, "tavio_client::auth", true},
      {"app_lib=loud,tavio_client::auth=debug", Level::Debug, "app_lib", false},
      {"=debug", Level::Debug, "app_lib", false},
      {"bad target!=debug,app_lib=debug", Level::Debug, "app_lib", true},
      {"app_lib=debug=x", Level::Debug, "app_lib", false},
      {",,,", Level::Info, "app_lib", true},
  };
  for (const auto& c : cases) {
    // The row is added to the message, as a failure in a loop would not show which case it was.
    EXPECT_EQ(console_filter(c.directives).enabled(c.level, c.target), c.expected)
        << '"' << c.directives << "\" " << level_name(c.level) << ' ' << c.target;
  }
}

TEST(Filter, LaterDirectiveReplacesEarlierForTheSameTarget) {
  // Both pairs go from strict to verbose, so the first two checks pass only if the later directive
  // wins.
  Filter filter = Filter::parse("warn,debug,app_lib=error,app_lib=trace");
  EXPECT_TRUE(filter.enabled(Level::Debug, "tavio_client::schema"));
  EXPECT_TRUE(filter.enabled(Level::Trace, "app_lib"));
  // Filter::parse() adds no default of its own, so an empty filter refuses even an Error.
  EXPECT_FALSE(Filter::parse("").enabled(Level::Error, "app_lib"));
}

// Runs `body` in a child process with the console installed from the given
// environment and returns what it wrote to standard output. The child keeps
// the console away from this process, whose other tests print nothing.
std::string console_output(std::optional<std::string> tavio_log, std::optional<std::string> no_color,
                           const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Text still in the buffer would be copied by fork(), and the child would write it into the pipe
  // too.
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    auto set = [](const char* name, const std::optional<std::string>& value) {
      // No value means the variable is removed, so one set in the surrounding environment cannot
      // change the case.
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    };
    set("TAVIO_LOG", tavio_log);
    set("NO_COLOR", no_color);
    // Reads both variables at this point, so they must be set before it.
    install_from_environment();
    body();
    // _exit() does not flush stdio buffers, so it is done here; it also keeps the child from
    // running the exit handlers it inherited from the test program.
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  // read() reports the end only when every write end is closed, which is why the parent has closed
  // its own; otherwise this loop would never finish.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  // Waiting comes after reading: a child with more output than the pipe holds would block in its
  // write and never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal fails here as well, even if its output looks complete.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

// The two debug lines have different targets, so a test can tell which module a directive has
// opened.
void emit_samples() {
  info("tavio_client::config", "Loaded config from {}", "\"/x\"");
  warn("tavio_client::syncer", "warn line");
  error("app_lib", "error line");
  debug("tavio_client::syncer", "syncer debug line");
  debug("app_lib::commands", "commands debug line");
}

TEST(Console, LineFormatWithoutColour) {
  std::string out = console_output(std::nullopt, "1", emit_samples);
  std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z INFO tavio_client::config: Loaded config from "/x"$)");
  // Events are printed in the order emitted, so the first line is the Info one from the config
  // target.
  std::string first = out.substr(0, out.find('\n'));
  EXPECT_TRUE(std::regex_match(first, line)) << first;
  EXPECT_NE(out.find(" WARN tavio_client::syncer: warn line\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" ERROR app_lib: error line\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("debug line"), std::string::npos) << out;
  // Colour codes start with the escape character, so none may appear anywhere in the output.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

TEST(Console, FilterFromTheEnvironment) {
  struct Case {
    std::optional<std::string> tavio_log;
    bool syncer_debug;
    bool commands_debug;
  };
  // A bare "debug" shows neither debug line, as the added Info replaces it; in the last row the
  // invalid item is skipped and the one after it still counts.
  const Case cases[] = {
      {std::nullopt, false, false},
      {"debug", false, false},
      {"app_lib::commands=debug", false, true},
      {"nonsense!,tavio_client::syncer=debug", true, false},
  };
  for (const auto& c : cases) {
    std::string out = console_output(c.tavio_log, "1", emit_samples);
    // No row names the config target, so its Info line falls under the default and is always
    // printed.
    EXPECT_NE(out.find("INFO tavio_client::config"), std::string::npos) << out;
    EXPECT_EQ(out.find("syncer debug line") != std::string::npos, c.syncer_debug) << out;
    EXPECT_EQ(out.find("commands debug line") != std::string::npos, c.commands_debug) << out;
  }
}

TEST(Console, NoColorOnlyWhenNonEmptyText) {
  struct Case {
    std::optional<std::string> no_color;
    bool colour;
  };
  // The byte 0xff never occurs in UTF-8, so that value is ignored like an empty one and colours
  // stay on.
  const Case cases[] = {{std::nullopt, true}, {"", true}, {"1", false}, {"yes please", false}, {"\xff", true}};
  for (const auto& c : cases) {
    std::string out = console_output(std::nullopt, c.no_color, [] { info("app_lib", "coloured?"); });
    // Checked first, or a case without colour would pass on empty output. This text lies outside
    // the coloured part, so it is found unbroken either way.
    ASSERT_NE(out.find("app_lib: coloured?"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, c.colour) << c.no_color.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tavio::log
