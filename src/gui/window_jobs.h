// The jobs a window runs, each on a thread of its own with its own stop token, and the channel
// their reports take to the window. A job's thread is joined once its end has reached the
// window; whatever still runs when the window goes is stopped and joined then. Reports never
// wait on the window's thread, so no join waits on a worker that waits on it.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "report_channel.h"

class QObject;

namespace tavrel::gui {

class WindowJobs {
 public:
  // Jobs of `window`, which must outlive this object (make it the window's last member).
  // With `leaveAfter`, a job that has not ended that long after the stop request at the end is
  // left to finish alone: only for work that touches nothing but what it owns.
  explicit WindowJobs(QObject* window,
                      std::optional<std::chrono::milliseconds> leaveAfter = std::nullopt);
  // Closes the channel (nothing more reaches the window), asks every job to stop and joins it.
  ~WindowJobs();
  WindowJobs(const WindowJobs&) = delete;
  WindowJobs& operator=(const WindowJobs&) = delete;

  // The channel a job posts its reports through; a job keeps a copy.
  const ReportChannel& reports() const { return m_reports; }

  // Runs `work` on a new thread, handing it the job's stop token. Window's thread. Throws
  // std::system_error when no thread can start.
  void Start(std::function<void(std::stop_token)> work);

  // Asks every running job to stop; each ends in its own time. Window's thread.
  void RequestStop();

 private:
  struct Running;
  void Join(std::list<std::jthread>::iterator job);

  ReportChannel m_reports;
  std::optional<std::chrono::milliseconds> m_leaveAfter;
  std::shared_ptr<Running> m_running;
  std::list<std::jthread> m_threads;  // last: joined before the rest goes
};

// The stop token of the window job that runs on the calling thread; an empty token elsewhere.
std::stop_token CurrentJobStopToken();

}  // namespace tavrel::gui
