#pragma once

#include "core/app_error.h"
#include "core/app_state.h"
#include "core/auto_start_handles.h"
#include "core/dispatcher.h"
#include "watch/watch_timing.h"

// Starting a watch of the bound folder: on request (`start_watch`, which
// first stops the running one) or once at launch (`auto_start_watch`, which
// leaves a running one alone). A watch is a folder watcher, a watch loop and
// a build-trigger poller over one Syncer, ended through the stop channel
// whose sender sits in the watch slot.
namespace tavio::app {

// Answers once the initial scan and full sync are done.
AppResult<void> start_watch(AppState& state, const WatchTiming& timing = {});

// The launch task: every outcome goes to the log only.
void auto_start_watch(const AutoStartHandles& handles, const WatchTiming& timing = {});

}  // namespace tavio::app
