// The one way a worker reaches a window: it posts a call, which the window's thread runs later in
// the order posted, and goes on without waiting for it. The window closes the channel before it
// goes; from then on calls are dropped, those already waiting too, so nothing reaches a window
// that is gone and a window can join its workers without serving them.
#pragma once

#include <functional>
#include <memory>

class QObject;

namespace tavrel::gui {

class ReportChannel {
 public:
  // Runs the calls on the thread of `context`, which must stay alive until Close().
  // Copies share one channel: a worker keeps a copy of its window's.
  explicit ReportChannel(QObject* context);

  // Queues `call` for the context's thread and returns at once. False, and the call is dropped,
  // once the channel is closed. Any thread.
  bool Post(std::function<void()> call) const;

  // No call runs from now on. Context's thread.
  void Close() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace tavrel::gui
