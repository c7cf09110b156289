#pragma once

#include <functional>
#include <string>

namespace tavio::app {

// Keeps the program's standard output for its answer lines alone: the log,
// which the application writes to standard output, goes to standard error
// from then on, so that it cannot break up an answer line. The writer takes
// one whole line (without its line feed) at a time, from any thread.
std::function<void(const std::string&)> answer_lines_on_stdout();

}  // namespace tavio::app
