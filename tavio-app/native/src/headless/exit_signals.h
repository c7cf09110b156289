#pragma once

#include "shell/shell.h"

namespace tavio::app {

// SIGINT and SIGTERM end the program like the tray's quit item, with 0.
// Call before any other thread is started: the signals are blocked in the
// calling thread (and so in every thread started after it) and taken by
// a thread of their own, which asks `shell` to exit.
void exit_on_signals(Shell& shell);

}  // namespace tavio::app
