// Runs a worker's call on the UI thread and waits until it is done, so only that thread
// touches widgets. Called on the UI thread itself, the call runs directly (a blocking queued
// call to one's own thread would never return).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace tavrel::gui {

template <class Function>
void RunOnUiThread(QObject* context, Function&& function) {
  if (QThread::currentThread() == context->thread()) {
    function();
    return;
  }
  QMetaObject::invokeMethod(context, std::forward<Function>(function),
                            Qt::BlockingQueuedConnection);
}

// Installs the core's alert hook: a real box on the UI thread; the worker waits for it.
void InstallGuiAlertHook();

}  // namespace tavrel::gui
