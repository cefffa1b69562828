/*
 * Starts detached threads that run a move-only callable. The callable travels through
 * pthread_create as a raw pointer on the heap, and run_body takes it back and frees it when the
 * body returns.
 */
#include "orvel/base/thread.h"

#include <pthread.h>

#include <functional>
#include <memory>

namespace orvel::base {
namespace {

using Body = std::move_only_function<void()>;

// An exception that leaves the body ends the process, because of noexcept.
void* run_body(void* data) noexcept {
  std::unique_ptr<Body> body(static_cast<Body*>(data));
  (*body)();
  return nullptr;
}

}  // namespace

ov::Status start_thread(std::move_only_function<void()> body, size_t stack_bytes) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return ov::fail(ov::os_error_text(err));
  int err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (err == 0 && stack_bytes != 0) err = pthread_attr_setstacksize(&attr, stack_bytes);
  auto owned = std::make_unique<Body>(std::move(body));
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, run_body, owned.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return ov::fail(ov::os_error_text(err));
  // Released only after success; on failure unique_ptr still frees the body.
  owned.release();  // the thread owns it now
  return {};
}

}  // namespace orvel::base
