/*
 * Pairs each thread with a shared flag set after its work returns; every start, and the final
 * wait, joins and drops the flagged ones.
 */
#include "job_threads.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>

namespace tavrel::gui {

void JobThreads::Start(std::function<void()> work) {
  JoinFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done] {
    work();
    done->store(true);
  });
  m_jobs.push_back({std::move(thread), std::move(done)});
}

bool JobThreads::Running() const {
  for (const Job& job : m_jobs) {
    if (!job.done->load()) return true;
  }
  return false;
}

void JobThreads::JoinFinished() {
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_jobs.erase(it);
    } else {
      ++it;
    }
  }
}

void JobThreads::WaitAll() {
  while (Running()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents returns at once when nothing is pending, so without this pause the loop would
    // spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Every flag is set by now, so this empties the list.
  JoinFinished();
}

}  // namespace tavrel::gui
