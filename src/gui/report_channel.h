// Carries a worker's reports onto its window's thread and waits until each has been applied,
// like RunOnUiThread, but the window can close it: from then on reports return at once without
// running, also those already waiting. A window can so stop and join its workers in its
// destructor; a blocking queued call, once posted, could not be withdrawn and would deadlock it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace tavrel::gui {

class ReportChannel {
 public:
  // `context` (the window) receives the calls on its thread; it must outlive the channel's
  // open state, so close the channel in the window's destructor at the latest.
  explicit ReportChannel(QObject* context);
  ~ReportChannel() { Close(); }
  ReportChannel(const ReportChannel&) = delete;
  ReportChannel& operator=(const ReportChannel&) = delete;

  // Runs `apply` on the context's thread and returns once it has run; returns without running
  // it once the channel is closed. Any thread; on the context's thread it runs directly.
  void Call(const std::function<void()>& apply) const;

  // No call runs after this; callers still waiting return. Context's thread only.
  void Close();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable applied;
    QObject* context;
    bool closed = false;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace tavrel::gui
