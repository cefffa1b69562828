/*
 * Runs a function on the main thread and blocks the caller until its result is back.
 */
#pragma once

#include <future>

namespace ov {

template <class T>
Result<T> on_main_and_wait(AppCore* core, std::function<Result<T>()> fn) {
  // Posting and waiting here would deadlock: the main thread would be waiting for itself.
  if (AppHandle::on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  if (!core->post([promise, fn = std::move(fn)] { promise->set_value(fn()); }))
    return fail("the event loop did not take the request");
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended and dropped the request unrun.
    return fail("the event loop did not take the request");
  }
}

}  // namespace ov
