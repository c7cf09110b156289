/*
 * Runs a context builder on a thread with a larger stack and brings its result or failure back to
 * the caller. A heap-allocated Start carries the arguments over, and the shared Slot carries the
 * result back; the join orders the write before the read, so no lock is needed.
 */
#include "context/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>
#include <optional>

namespace tavio::app {
namespace {

constexpr const char* kBuildFailed = "The generated application context failed during its creation";

// Written once by the context thread before it ends, read after the join.
struct Slot {
  std::optional<Result<AppContext>> value;
};

struct Start {
  std::shared_ptr<Slot> slot;
  // Borrowed from the caller, which waits in the join while the thread uses it.
  const ContextBuilder* build;
};

void* context_thread_body(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  // Linux limits names to 15 characters plus the terminator; this one has 14.
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    start->slot->value = (*start->build)();
  } catch (const std::exception& e) {  // std::bad_alloc among them, as at every other boundary
    start->slot->value = fail(e.what());
  } catch (...) {
    // An exception leaving a thread's start function would end the process, so it becomes an error
    // value.
    start->slot->value = fail("unknown exception");
  }
  return nullptr;
}

}  // namespace

Result<AppContext> build_on_context_thread(const ContextBuilder& build, const std::function<void()>& meanwhile) {
  auto slot = std::make_shared<Slot>();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  auto* start = new Start{slot, &build};
  if (error == 0) error = pthread_create(&thread, &attr, context_thread_body, start);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    // The thread never began, so ownership of start was not taken over by its body.
    delete start;
    return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  if (meanwhile) meanwhile();
  pthread_join(thread, nullptr);

  if (!slot->value) return fail(Error("the context thread ended without a result").context(kBuildFailed));
  Result<AppContext> built = std::move(*slot->value);
  slot->value.reset();
  return TRY_CONTEXT(std::move(built), kBuildFailed);
}

}  // namespace tavio::app
