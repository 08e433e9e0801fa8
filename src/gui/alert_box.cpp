/*
 * Turns an alert raised on a worker into a message box on the UI thread and blocks the worker
 * meanwhile. The installed hook calls ShowAndWait, which posts the box through a ReportChannel and
 * then sleeps on a Dismissal shared with the posted call. The wait ends when the last copy of that
 * call is released or a stop is requested.
 */
#include "alert_box.h"

#include <QCoreApplication>
#include <QString>

#include <condition_variable>
#include <iostream>
#include <memory>

#include "message_box.h"
#include "report_channel.h"
#include "util/alert.h"
#include "util/mutex.h"
#include "window_jobs.h"

namespace tavrel::gui {

namespace {

struct Dismissal {
  Mutex mutex;
  std::condition_variable_any changed;
  bool done GUARDED_BY(mutex) = false;
};

void ShowAndWait(const ReportChannel& channel, const std::string& text,
                 const std::string& caption) {
  // Shared, because a stop can end the wait while the box is still open; the call's release must
  // then still find a mutex to lock.
  auto dismissal = std::make_shared<Dismissal>();
  {
    // Released with the last copy of the call: once the box is dismissed, or unrun if dropped.
    std::shared_ptr<void> dismissed(nullptr, [dismissal](void*) {
      MutexLock lock(&dismissal->mutex);
      dismissal->done = true;
      dismissal->changed.notify_all();
    });
    const bool posted = channel.Post([dismissed, text = QString::fromStdString(text),
                                      caption = QString::fromStdString(caption)] {
      ShowMessageBox(nullptr, text, caption);
    });
    if (!posted) {
      std::cerr << caption << ": " << text << std::endl;
      return;
    }
  }
  // The inner block has dropped this thread's own `dismissed`; held through the wait, it would
  // keep `done` false.
  MutexLock lock(&dismissal->mutex);
  dismissal->changed.wait(dismissal->mutex, CurrentJobStopToken(),
                          [&]() REQUIRES(dismissal->mutex) { return dismissal->done; });
}

}  // namespace

void InstallGuiAlertHook() {
  const ReportChannel channel(qApp);
  QObject::connect(qApp, &QObject::destroyed, [channel] { channel.Close(); });
  SetAlertHook([channel](const std::string& text, const std::string& caption) {
    ShowAndWait(channel, text,
                caption.empty() ? QCoreApplication::translate("AlertBox", "错误").toStdString()
                                : caption);
  });
}

}  // namespace tavrel::gui
