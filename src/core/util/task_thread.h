// One thread that does one task at a time for its owner, beside the owner's own work: an upload
// run prepares its next record on it while the current one is on its way.
#pragma once

#include <condition_variable>
#include <functional>
#include <thread>

#include "util/mutex.h"

namespace tavrel {

class TaskThread {
 public:
  TaskThread() = default;
  // Waits for a task under way, then ends the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Starts `task` on the thread, after waiting for the task before it. Without a thread to spare
  // the task is done at once, on the caller's thread. `task` must not throw.
  void Run(std::function<void()> task);
  // Waits for the task under way, if any, to end.
  void Wait();

 private:
  void Loop(std::stop_token stop);

  Mutex m_mutex;
  std::condition_variable_any m_changed;
  std::function<void()> m_task GUARDED_BY(m_mutex);
  bool m_busy GUARDED_BY(m_mutex) = false;
  std::jthread m_thread;  // last: stopped and joined before the rest goes
};

}  // namespace tavrel
