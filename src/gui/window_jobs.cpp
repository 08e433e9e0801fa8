#include "window_jobs.h"

#include <condition_variable>
#include <utility>

#include "util/mutex.h"

namespace tavrel::gui {

namespace {

thread_local std::stop_token t_jobStop;

}  // namespace

// How many job threads have not returned; shared with them, since a left one outlives the set.
struct WindowJobs::Running {
  Mutex mutex;
  std::condition_variable_any none;
  int count GUARDED_BY(mutex) = 0;

  void Add() {
    MutexLock lock(&mutex);
    ++count;
  }
  void Remove() {
    MutexLock lock(&mutex);
    if (--count == 0) none.notify_all();
  }
  // True when none runs any more, false when `timeout` passed first.
  bool WaitForNone(std::chrono::milliseconds timeout) {
    MutexLock lock(&mutex);
    return none.wait_for(mutex, timeout, [this]() REQUIRES(mutex) { return count == 0; });
  }
};

std::stop_token CurrentJobStopToken() { return t_jobStop; }

WindowJobs::WindowJobs(QObject* window, std::optional<std::chrono::milliseconds> leaveAfter)
    : m_reports(window), m_leaveAfter(leaveAfter), m_running(std::make_shared<Running>()) {}

WindowJobs::~WindowJobs() {
  m_reports.Close();
  RequestStop();
  if (m_leaveAfter && !m_running->WaitForNone(*m_leaveAfter)) {
    for (std::jthread& thread : m_threads) thread.detach();
  }
  // The jthreads join the rest as they go.
}

void WindowJobs::Start(std::function<void(std::stop_token)> work) {
  const auto job = m_threads.emplace(m_threads.end());
  m_running->Add();
  try {
    *job = std::jthread([this, job, work = std::move(work), reports = m_reports,
                         running = m_running](std::stop_token stop) {
      t_jobStop = stop;
      work(std::move(stop));
      // Runs only while the channel is open, that is while this object exists.
      reports.Post([this, job] { Join(job); });
      running->Remove();
    });
  } catch (...) {
    m_running->Remove();
    m_threads.erase(job);
    throw;
  }
}

void WindowJobs::RequestStop() {
  for (std::jthread& thread : m_threads) thread.request_stop();
}

void WindowJobs::Join(std::list<std::jthread>::iterator job) {
  job->join();  // its work has returned: the thread is ending
  m_threads.erase(job);
}

}  // namespace tavrel::gui
