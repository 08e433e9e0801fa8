#include "end_of_run.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

#include "download_dialog.h"
#include "sync_window.h"
#include "upload_dialog.h"

namespace tavrel::gui {

namespace {

// Closes the open modal windows first, then the others; posted so that the dialog that has just
// finished returns from its report first.
void CloseEveryWindow() {
  QTimer::singleShot(0, qApp, [] { QApplication::closeAllWindows(); });
}

}  // namespace

void EndRun() {
  // Nobody is left to answer a box: one still open (an alert a job raised) would hold its job,
  // and so the end of the run.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
      box->done(QMessageBox::Ok);
    }
  }
  std::vector<QPointer<QDialog>> withJobs;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    if (qobject_cast<CDlgDownload*>(window) || qobject_cast<CDlgUpload*>(window) ||
        qobject_cast<CSyncWindow*>(window)) {
      withJobs.emplace_back(static_cast<QDialog*>(window));
    }
  }
  if (withJobs.empty()) {
    CloseEveryWindow();
    return;
  }
  auto open = std::make_shared<std::size_t>(withJobs.size());
  for (const QPointer<QDialog>& dialog : withJobs) {
    QObject::connect(
        dialog, &QDialog::finished, qApp,
        [open] {
          if (--*open == 0) CloseEveryWindow();
        },
        Qt::SingleShotConnection);
  }
  // A dialog without a running job closes at once, so every count is in place first.
  for (const QPointer<QDialog>& dialog : withJobs) {
    if (auto* download = qobject_cast<CDlgDownload*>(dialog.data())) {
      download->StopJobsAndClose();
    } else if (auto* upload = qobject_cast<CDlgUpload*>(dialog.data())) {
      upload->StopJobsAndClose();
    } else if (auto* sync = qobject_cast<CSyncWindow*>(dialog.data())) {
      sync->StopJobsAndClose();
    }
  }
}

}  // namespace tavrel::gui
