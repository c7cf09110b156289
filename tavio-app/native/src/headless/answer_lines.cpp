#include "headless/answer_lines.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace tavio::app {

std::function<void(const std::string&)> answer_lines_on_stdout() {
  struct Answers {
    FILE* file = nullptr;
    std::mutex mutex;
  };
  auto answers = std::make_shared<Answers>();
  answers->file = fdopen(dup(STDOUT_FILENO), "w");
  dup2(STDERR_FILENO, STDOUT_FILENO);
  return [answers](const std::string& line) {
    std::lock_guard lock(answers->mutex);
    std::fwrite(line.data(), 1, line.size(), answers->file);
    std::fputc('\n', answers->file);
    std::fflush(answers->file);
  };
}

}  // namespace tavio::app
