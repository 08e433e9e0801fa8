#include "report_channel.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

#include "ui_thread.h"

namespace tavrel::gui {

ReportChannel::ReportChannel(QObject* context) : m_state(std::make_shared<State>()) {
  m_state->context = context;
}

void ReportChannel::Call(const std::function<void()>& apply) const {
  const std::shared_ptr<State> state = m_state;
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->closed) return;
  if (QThread::currentThread() == state->context->thread()) {
    lock.unlock();
    apply();
    return;
  }
  auto done = std::make_shared<bool>(false);  // guarded by state->mutex
  auto applyThere = [state, done, apply] {
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      if (state->closed) return;
    }
    apply();
    std::lock_guard<std::mutex> guard(state->mutex);
    *done = true;
    state->applied.notify_all();
  };
  // Posted while the context cannot go away (closing takes the mutex); once it is gone, Qt drops
  // the call, and the closed flag has already released the caller.
  QMetaObject::invokeMethod(state->context, CrossThreadCall(std::move(applyThere)),
                            Qt::QueuedConnection);
  state->applied.wait(lock, [&] { return *done || state->closed; });
}

void ReportChannel::Close() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->closed = true;
  m_state->applied.notify_all();
}

}  // namespace tavrel::gui
