/*
 * Passes tasks through a single slot guarded by a mutex: Run fills it, and Loop empties it and
 * clears the busy flag once the task has ended. The first Run makes the thread, and later ones use
 * it again.
 */
#include "util/task_thread.h"

#include <system_error>
#include <utility>

namespace tavrel {

TaskThread::~TaskThread() {
  Wait();
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_changed.notify_all();
  }
}

void TaskThread::Run(std::function<void()> task) {
  Wait();
  if (!m_thread.joinable()) {
    try {
      m_thread = std::jthread([this](std::stop_token stop) { Loop(std::move(stop)); });
    } catch (const std::system_error&) {
      task();
      return;
    }
  }
  MutexLock lock(&m_mutex);
  m_task = std::move(task);
  m_busy = true;
  m_changed.notify_all();
}

void TaskThread::Wait() {
  MutexLock lock(&m_mutex);
  // Waits on m_busy rather than m_task, because Loop empties the slot before the task runs.
  m_changed.wait(m_mutex, [this]() REQUIRES(m_mutex) { return !m_busy; });
}

void TaskThread::Loop(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      MutexLock lock(&m_mutex);
      if (!m_changed.wait(m_mutex, stop, [this]() REQUIRES(m_mutex) { return m_task != nullptr; })) {
        return;
      }
      task = std::exchange(m_task, nullptr);
    }
    task();
    MutexLock lock(&m_mutex);
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace tavrel
