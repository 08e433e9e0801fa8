#include "report_channel.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

#include "util/mutex.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tavrel::gui {

namespace {

// A call Qt carries to another thread. Qt hands it over through its own locks, which
// ThreadSanitizer cannot see (Qt's libraries are not instrumented); the wrapper tells it about
// the hand-over. Other builds get the bare call.
template <class Function>
class CrossThreadCall {
 public:
  explicit CrossThreadCall(Function function) : m_function(std::move(function)) { HandOver(); }
  CrossThreadCall(CrossThreadCall&& other) : m_function(std::move(other.m_function)) {
    HandOver();
  }
  // Whichever thread drops the call last has seen everything done with it.
  ~CrossThreadCall() { TakeOver(); }

  void operator()() {
    TakeOver();
    m_function();
    HandOver();
  }

 private:
#if defined(__SANITIZE_THREAD__)
  void HandOver() { __tsan_release(this); }
  void TakeOver() { __tsan_acquire(this); }
#else
  void HandOver() {}
  void TakeOver() {}
#endif

  Function m_function;
};

}  // namespace

struct ReportChannel::State {
  Mutex mutex;
  QObject* context GUARDED_BY(mutex);  // null once closed

  bool Open() {
    MutexLock lock(&mutex);
    return context != nullptr;
  }
};

ReportChannel::ReportChannel(QObject* context) : m_state(std::make_shared<State>()) {
  MutexLock lock(&m_state->mutex);
  m_state->context = context;
}

bool ReportChannel::Post(std::function<void()> call) const {
  MutexLock lock(&m_state->mutex);
  if (!m_state->context) return false;
  // Posted while the context cannot go (closing takes the mutex). A call that waits until after
  // the close finds it closed; once the context is deleted, Qt drops it unrun.
  QMetaObject::invokeMethod(m_state->context,
                            CrossThreadCall([state = m_state, call = std::move(call)] {
                              if (state->Open()) call();
                            }),
                            Qt::QueuedConnection);
  return true;
}

void ReportChannel::Close() const {
  MutexLock lock(&m_state->mutex);
  m_state->context = nullptr;
}

}  // namespace tavrel::gui
