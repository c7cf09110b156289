/*
 * Collects the class names used in a page, has an external program turn them into CSS and inserts
 * the result as a style element. styled() drives this through compiled(), which looks in a map
 * keyed by the class set and calls run() on a miss. The key is a sorted set, so pages that use the
 * same classes in another order or with repeats share one entry.
 */
#include "fake_service/page_styles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/unique_fd.h"
#include "html/dom.h"

extern char** environ;

namespace tavio::testing::fake {
namespace {

std::set<std::string> classes_of(std::string_view page) {
  std::set<std::string> classes;
  auto document = html::parse_document(page);
  if (!document) return classes;
  html::visit_elements(**document, [&](html::Node& element) {
    const std::string* names = element.attribute("class");
    for (std::size_t at = 0; names != nullptr && at < names->size();) {
      std::size_t end = names->find_first_of(" \t\n\r\f", at);
      if (end == std::string::npos) end = names->size();
      if (end > at) classes.insert(names->substr(at, end - at));
      at = end + 1;
    }
    return false;
  });
  return classes;
}

// What the program writes, or none when it cannot run or fails.
std::optional<std::string> run(const std::filesystem::path& program, const std::set<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output lacks the close-on-exec flag, so it stays open in the child when
  // the pipe's own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  (void)write_end.close();
  if (spawned != 0) return std::nullopt;
  std::string output;
  char buffer[16384];
  // Output is read to its end before waitpid(), as a child that fills the pipe blocks until it is
  // read. The end comes only once the parent's write end is closed too.
  for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof(buffer))) != 0;) {
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace

std::string PageStyles::styled(std::string page) {
  const std::set<std::string> classes = classes_of(page);
  if (classes.empty()) return page;
  auto css = compiled(classes);
  if (!css) return page;
  // A class's arbitrary value could otherwise end the style element early.
  std::string text = std::move(*css);
  // Turns "</style>" into "<\/style>"; the search resumes 3 characters on, past the sequence just
  // changed.
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3)) text.insert(at + 1, "\\");
  const std::string style = "<style data-tavio-tailwind>" + text + "</style>";
  const std::size_t head_end = page.find("</head>");
  page.insert(head_end == std::string::npos ? 0 : head_end, style);
  return page;
}

std::optional<std::string> PageStyles::compiled(const std::set<std::string>& classes) {
  {
    MutexLock lock(mutex_);
    if (auto known = compiled_.find(classes); known != compiled_.end()) return known->second;
  }
  // Runs without the lock, so a slow program does not hold up pages whose styles are known. Two
  // threads may compile the same new set; try_emplace keeps the first result. A failure is not
  // stored, so the next call tries again.
  auto css = run(program_, classes);
  if (!css) {
    std::fprintf(stderr, "The page styles of %s could not be compiled\n", program_.c_str());
    return std::nullopt;
  }
  MutexLock lock(mutex_);
  return compiled_.try_emplace(classes, std::move(*css)).first->second;
}

}  // namespace tavio::testing::fake
