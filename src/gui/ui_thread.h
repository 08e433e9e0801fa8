// Runs a worker's call on the UI thread and waits until it is done, so only that thread
// touches widgets. Called on the UI thread itself, the call runs directly (a blocking queued
// call to one's own thread would never return).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tavrel::gui {

// A call Qt carries to another thread. Qt hands it over, and back, through its own semaphores
// and reference counts, which ThreadSanitizer cannot see (Qt's libraries are not instrumented);
// the wrapper tells it about both hand-overs. Other builds get the bare call.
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

template <class Function>
void RunOnUiThread(QObject* context, Function&& function) {
  if (QThread::currentThread() == context->thread()) {
    function();
    return;
  }
  QMetaObject::invokeMethod(context, CrossThreadCall(std::forward<Function>(function)),
                            Qt::BlockingQueuedConnection);
}

// Installs the core's alert hook: a real box on the UI thread; the worker waits for it.
void InstallGuiAlertHook();

}  // namespace tavrel::gui
