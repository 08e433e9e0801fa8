// A mutex the thread-safety annotations can name (the standard one carries no annotations), and
// its scoped lock. Mutex is also a lockable for std::condition_variable_any.
#pragma once

#include <mutex>

#include "util/thread_annotations.h"

namespace tavrel {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { m_mutex.lock(); }
  void unlock() RELEASE() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};

// Holds `mutex` from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex->lock(); }
  ~MutexLock() RELEASE() { m_mutex->unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* m_mutex;
};

}  // namespace tavrel
