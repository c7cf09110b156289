/*
 * Duplicates standard output into a private stream, then points descriptor 1 at standard error.
 * The order matters: a duplicate made after the redirect would send the answers to standard error
 * too.
 */
#include "headless/answer_lines.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "base/mutex.h"

namespace tavio::app {

std::function<void(const std::string&)> answer_lines_on_stdout() {
  // Locking: the writes to `file` are serialised by mutex.
  struct Answers {
    Mutex mutex;
    FILE* file GUARDED_BY(mutex) = nullptr;
  };
  auto answers = std::make_shared<Answers>();
  {
    MutexLock lock(answers->mutex);
    answers->file = fdopen(dup(STDOUT_FILENO), "w");
  }
  dup2(STDERR_FILENO, STDOUT_FILENO);
  return [answers](const std::string& line) {
    MutexLock lock(answers->mutex);
    std::fwrite(line.data(), 1, line.size(), answers->file);
    std::fputc('\n', answers->file);
    // Flushed per line, since a stream on a pipe is otherwise buffered in blocks.
    std::fflush(answers->file);
  };
}

}  // namespace tavio::app
