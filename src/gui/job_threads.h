// The worker threads a dialog starts for its jobs. A job reports to the dialog with blocking
// calls onto the UI thread, so a thread is joined only once it has finished, and waiting for the
// rest keeps the UI thread answering those calls.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace tavrel::gui {

class JobThreads {
 public:
  JobThreads() = default;
  ~JobThreads() { WaitAll(); }
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

  // Runs `work` on a new thread. Throws std::system_error when the thread cannot start.
  void Start(std::function<void()> work);
  // True while a started job has not returned.
  bool Running() const;
  // Waits for every job, handling the UI thread's events meanwhile. Call on the UI thread.
  void WaitAll();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void JoinFinished();

  std::list<Job> m_jobs;
};

}  // namespace tavrel::gui
