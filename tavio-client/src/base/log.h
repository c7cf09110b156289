#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One event per message, with a level and the emitting module as target
// ("tavio_client::indexer", "app_lib::commands", ...). Nothing is printed
// until `install` sets up the console; a `Capture` sees every event.
namespace tavio::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...
std::optional<Level> parse_level(std::string_view text);

// A set of directives such as "info,tavio_client::syncer=debug". The most
// specific directive whose target is a module-path prefix of the event's
// target decides; one without a target is the default.
class Filter {
 public:
  // Invalid directives are skipped.
  static Filter parse(std::string_view directives);

  // A directive without a target replaces any earlier one without a target.
  void add(std::optional<std::string> target, Level level);

  bool enabled(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::optional<std::string> target;
    Level level;
  };
  std::vector<Directive> directives_;
};

// The console's filter: `directives`, then INFO without a target, so the
// global level is always INFO and only target directives take effect.
Filter console_filter(std::string_view directives);

// Installs the console output with `console_filter(directives)`, colour codes
// unless `color` is false.
void install(std::string_view directives, bool color);

// Console set-up from the environment: the directives of TAVIO_LOG; colours
// off only when NO_COLOR holds non-empty valid text.
void install_from_environment();

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string message);

template <class... Args>
void write(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(level, target)) emit(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Debug, target, format, std::forward<Args>(args)...);
}

struct Event {
  Level level;
  std::string target;
  std::string message;
};

// Records every event emitted while it is alive, whatever the filter says.
// Meant for tests; captures nest (each sees the events of its lifetime).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Event> events() const;
  // Messages of the events with this level and target, in order.
  std::vector<std::string> messages(Level level, std::string_view target) const;
  bool contains(Level level, std::string_view target, std::string_view message) const;
};

}  // namespace tavio::log
