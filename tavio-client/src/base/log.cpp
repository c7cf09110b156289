/*
 * Decides by level and target which log events are printed, prints them through spdlog to standard
 * output, and copies every emitted event to the live captures. An event is first tested with
 * enabled(), then handed to emit(), which feeds the captures and tests the console's filter by
 * itself. The capture list is guarded by a mutex, with an atomic count beside it that spares the
 * lock when nothing is captured. The console is filled in completely before its pointer is
 * published, so readers take no lock.
 */
#include "base/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include "base/mutex.h"
#include "text/utf8.h"

namespace tavio::log {
namespace {

// Locking: `active` is protected by mutex.
struct CaptureRegistry {
  Mutex mutex;
  // One entry for each live Capture, found by its address, with the events recorded for it so far.
  std::vector<std::pair<const Capture*, std::vector<Event>>> active GUARDED_BY(mutex);
};

// Built on first use, so it is ready even for a Capture made during static initialisation.
CaptureRegistry& captures() {
  static CaptureRegistry registry;
  return registry;
}
// Changed under the registry's mutex but read without it, so logging with no capture costs one
// atomic load here.
std::atomic<int> capture_count{0};

struct Console {
  Filter filter;
  std::shared_ptr<spdlog::logger> logger;
};
// Null until install() has run; until then nothing is printed.
std::atomic<const Console*> console{nullptr};

// Upper-case level names ("INFO") in the console line.
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = level_name(from_spdlog(msg.level));
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }

 private:
  static Level from_spdlog(spdlog::level::level_enum l) {
    switch (l) {
      case spdlog::level::trace: return Level::Trace;
      case spdlog::level::debug: return Level::Debug;
      case spdlog::level::info: return Level::Info;
      case spdlog::level::warn: return Level::Warn;
      // Besides err this takes critical, which to_spdlog() does not produce.
      default: return Level::Error;
    }
  }
};

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    // Error ends here. Off would too, but Filter::enabled() refuses it before emit() converts the
    // level.
    default: return spdlog::level::err;
  }
}

// A prefix must end at a module boundary: "app_lib::commands" matches "app_lib::commands::sync",
// but not "app_lib::commandsx", where the rest is "x" and does not start with "::".
bool target_matches(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool valid_target(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
  });
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

std::optional<Level> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off") return Level::Off;
  if (lower == "error") return Level::Error;
  if (lower == "warn" || lower == "warning") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

Filter Filter::parse(std::string_view directives) {
  Filter filter;
  while (!directives.empty()) {
    size_t comma = directives.find(',');
    // Without a comma the count is npos, which takes all the rest; the next line then empties the
    // input and ends the loop.
    std::string_view item = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      // Level names are tried first, so "debug" sets the default level and is not taken for a
      // module.
      if (auto level = parse_level(item)) {
        filter.add(std::nullopt, *level);
      } else if (valid_target(item)) {
        filter.add(std::string(item), Level::Trace);  // a bare target enables all of it
      }
      continue;
    }
    std::string_view target = trim(item.substr(0, eq));
    // Only the first '=' splits the item: "app_lib=debug=x" leaves "debug=x" as the level, which
    // does not parse, so the item is skipped.
    auto level = parse_level(trim(item.substr(eq + 1)));
    if (!level || !valid_target(target)) continue;
    filter.add(std::string(target), *level);
  }
  return filter;
}

void Filter::add(std::optional<std::string> target, Level level) {
  // Two empty optionals compare equal, so this also removes an earlier default. Each target thus
  // has at most one directive.
  std::erase_if(directives_, [&](const Directive& d) { return d.target == target; });
  directives_.push_back({std::move(target), level});
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (d.target && !target_matches(*d.target, target)) continue;
    // The extra one ranks a target above the default, which counts 0: "app_lib" gives 8 and
    // "app_lib::commands" 18. Two different targets that both match cannot have the same length,
    // so there are no ties.
    size_t length = d.target ? d.target->size() + 1 : 0;
    size_t best_length = best && best->target ? best->target->size() + 1 : 0;
    if (best == nullptr || length > best_length) best = &d;
  }
  // A higher number is more verbose: an Info directive (3) lets Warn (2) through and stops Debug
  // (4), and an Off directive (0) stops everything. If no directive matches, the event is refused.
  return best != nullptr && level != Level::Off && static_cast<int>(level) <= static_cast<int>(best->level);
}

Filter console_filter(std::string_view directives) {
  Filter filter = Filter::parse(directives);
  // Has to follow parse(), because the later default replaces the earlier one.
  filter.add(std::nullopt, Level::Info);
  return filter;
}

void install(std::string_view directives, bool color) {
  auto* c = new Console{console_filter(directives), nullptr};
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(color ? spdlog::color_mode::always
                                                                           : spdlog::color_mode::never);
  // The pattern writes a literal Z after the time, which is true only while the formatter works in
  // UTC.
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  // LevelFlag must be registered before set_pattern() compiles the pattern that uses it as %*. The
  // marks %^ and %$ enclose the coloured part, here just the level name.
  formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
  sink->set_formatter(std::move(formatter));
  c->logger = std::make_shared<spdlog::logger>("tavio", std::move(sink));
  // The Filter has already decided by then; spdlog's own default level, info, would drop debug
  // lines that a directive enabled.
  c->logger->set_level(spdlog::level::trace);
  c->logger->flush_on(spdlog::level::trace);
  // The previous console, if any, is kept alive: other threads may still use it.
  console.store(c);
}

void install_from_environment() {
  const char* filter = std::getenv("TAVIO_LOG");
  const char* no_color = std::getenv("NO_COLOR");
  bool no_color_set = no_color != nullptr && *no_color != '\0' && is_valid_utf8(no_color);
  install(filter ? filter : "", !no_color_set);
}

bool enabled(Level level, std::string_view target) {
  // A capture records whatever the filter says, so while one lives, messages are formatted even if
  // the console will not print them.
  if (capture_count.load(std::memory_order_relaxed) > 0) return true;
  const Console* c = console.load(std::memory_order_acquire);
  return c != nullptr && c->filter.enabled(level, target);
}

void emit(Level level, std::string_view target, std::string message) {
  if (capture_count.load(std::memory_order_relaxed) > 0) {
    auto& registry = captures();
    MutexLock lock(registry.mutex);
    for (auto& [owner, events] : registry.active) events.push_back({level, std::string(target), message});
  }
  const Console* c = console.load(std::memory_order_acquire);
  // Tested again, since enabled() may have said yes only because of a capture.
  if (c != nullptr && c->filter.enabled(level, target)) {
    // The message goes in as an argument, so braces inside it are not read as format fields.
    c->logger->log(to_spdlog(level), "{}: {}", target, message);
  }
}

Capture::Capture() {
  auto& registry = captures();
  MutexLock lock(registry.mutex);
  registry.active.push_back({this, {}});
  capture_count.fetch_add(1);
}

Capture::~Capture() {
  auto& registry = captures();
  MutexLock lock(registry.mutex);
  std::erase_if(registry.active, [this](const auto& entry) { return entry.first == this; });
  capture_count.fetch_sub(1);
}

// Returns a copy taken under the lock, so the caller can walk through it while other threads go on
// emitting.
std::vector<Event> Capture::events() const {
  auto& registry = captures();
  MutexLock lock(registry.mutex);
  for (const auto& [owner, events] : registry.active) {
    if (owner == this) return events;
  }
  return {};
}

std::vector<std::string> Capture::messages(Level level, std::string_view target) const {
  std::vector<std::string> out;
  for (const Event& e : events()) {
    if (e.level == level && e.target == target) out.push_back(e.message);
  }
  return out;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
  for (const Event& e : events()) {
    if (e.level == level && e.target == target && e.message == message) return true;
  }
  return false;
}

}  // namespace tavio::log
