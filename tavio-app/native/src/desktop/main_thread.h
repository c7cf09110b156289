#pragma once

#include <functional>
#include <future>
#include <memory>

// GTK and WebKit may only be touched on the thread that runs the main loop;
// work from other threads is handed over to it.
namespace tavio::app::desktop {

// Marks the calling thread as the one that runs the main loop.
void claim_main_thread();
bool on_main_thread();

// Runs `job` on the main loop's thread, later; from any thread.
void post_to_main(std::function<void()> job);

// Runs `job` on the main loop's thread and waits for its result; at once
// when called there.
template <class T>
T call_on_main(std::function<T()> job) {
  if (on_main_thread()) return job();
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  post_to_main([job = std::move(job), done] { done->set_value(job()); });
  return result.get();
}

}  // namespace tavio::app::desktop
