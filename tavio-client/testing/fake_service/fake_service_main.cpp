// Runs the fake service: for tests in other processes, and as the local
// service that the client can be tried and developed against. Prints its
// address, then serves until SIGINT or SIGTERM.
//
//   tavio-fake-service [--port N] [--state DIR] [--account EMAIL:PASSWORD]...
//                      [--page-styles PROGRAM]
//
// With --state its state is kept in DIR across restarts and a build renders
// the site's pages; without it, everything is in memory and a build is only
// recorded, as tests expect. With --page-styles the pages it serves to
// visitors carry the Tailwind styles of their classes, compiled by PROGRAM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_service/fake_service.h"

namespace {

constexpr const char* kUsage =
    "usage: tavio-fake-service [--port N] [--state DIR] [--account EMAIL:PASSWORD]... [--page-styles PROGRAM]\n"
    "  --port N               serve on 127.0.0.1:N (default: a free port)\n"
    "  --state DIR            keep the state in DIR across restarts, and build pages\n"
    "  --account E:P          create the account E with the password P at start\n"
    "  --page-styles PROGRAM  style the pages served to visitors with the Tailwind CSS\n"
    "                         that PROGRAM compiles for their classes\n";

struct Arguments {
  tavio::testing::FakeServiceOptions options;
  std::vector<std::pair<std::string, std::string>> accounts;
};

bool parse_port(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  port = std::stoi(std::string(text));
  return port > 0 && port < 65536;
}

// The arguments, or none (with the reason on standard error).
std::optional<Arguments> parse(int argc, char** argv) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", argv[i]);
      return std::nullopt;
    }
    std::string_view value = argv[++i];
    if (flag == "--port") {
      if (!parse_port(value, parsed.options.port)) {
        std::fprintf(stderr, "not a port: %s\n", argv[i]);
        return std::nullopt;
      }
    } else if (flag == "--state") {
      parsed.options.state_folder = std::string(value);
      parsed.options.render_builds = true;
    } else if (flag == "--page-styles") {
      parsed.options.page_styles = std::string(value);
    } else if (flag == "--account") {
      auto colon = value.find(':');
      if (colon == std::string_view::npos || colon == 0) {
        std::fprintf(stderr, "--account takes EMAIL:PASSWORD\n");
        return std::nullopt;
      }
      parsed.accounts.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i - 1]);
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  auto arguments = parse(argc, argv);
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads start, so they inherit the mask and
  // the signal reaches sigwait below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::optional<tavio::testing::FakeService> service;
  try {
    service.emplace(arguments->options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  for (const auto& [email, password] : arguments->accounts) service->add_account(email, password);
  std::printf("%s\n", service->url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
