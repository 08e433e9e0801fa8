/*
 * Keeps one process-wide hook behind a mutex and passes alerts to it, or to stderr while none is
 * set.
 */
#include "util/alert.h"

#include <iostream>
#include <mutex>

namespace tavrel {

namespace {

struct AlertState {
  std::mutex mutex;
  AlertHook hook;
};

AlertState& State() {
  static AlertState state;
  return state;
}

}  // namespace

void SetAlertHook(AlertHook hook) {
  AlertState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.hook = std::move(hook);
}

void Alert(const std::string& text, const std::string& caption) {
  // Copied under the lock but called after its release, so a hook may itself call Alert or
  // SetAlertHook without deadlock.
  AlertHook hook;
  {
    AlertState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    hook = state.hook;
  }
  if (hook) {
    hook(text, caption);
  } else {
    std::cerr << (caption.empty() ? "" : caption + ": ") << text << std::endl;
  }
}

}  // namespace tavrel
