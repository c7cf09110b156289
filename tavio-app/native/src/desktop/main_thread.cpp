#include "desktop/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace tavio::app::desktop {
namespace {

std::atomic<std::thread::id> main_thread_id;

}  // namespace

void claim_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  // Always queued: invoking could run the job at once on a thread that
  // happens to be able to take the idle main context.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tavio::app::desktop
