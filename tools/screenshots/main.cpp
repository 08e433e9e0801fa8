// Renders the windows offscreen into PNG files for the README:
//   tavrel-screenshots OUTPUT_DIR
// The settings in use (--config via TAVREL_CONFIG) decide which service answers the main
// window's service line; the tool waits for it before taking the picture.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "about_dialog.h"
#include "config/settings.h"
#include "download_dialog.h"
#include "focus_frame_style.h"
#include "job_texts.h"
#include "main_window.h"
#include "message_box.h"
#include "qt_translate.h"
#include "record_list_model.h"
#include "settings_dialog.h"
#include "sync_window.h"
#include "upload_dialog.h"
#include "util/network_startup.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool ok = window.grab().save(path);
  std::cout << (ok ? "wrote " : "could not write ") << path.toStdString() << std::endl;
  return ok;
}

// The download dialog while all eight lists are on their way, and once they have ended, on the
// device in TAVREL_SCREENSHOT_DEVICE. TAVREL_SCREENSHOT_DOWNLOAD_PORT names a download server
// that paces some lists, so that the first picture catches them half way.
bool SaveDownloadDialog(QWidget& main, const QDir& out) {
  if (const char* port = std::getenv("TAVREL_SCREENSHOT_DOWNLOAD_PORT")) {
    tavrel::SetDownloadPort(port);
  }
  // The device is a candidate root only while the dialog looks for it.
  const char* roots = std::getenv("TAVREL_DEVICE_ROOTS");
  const std::string previousRoots = roots ? roots : "";
  if (const char* device = std::getenv("TAVREL_SCREENSHOT_DEVICE")) {
    setenv("TAVREL_DEVICE_ROOTS", (previousRoots + ":" + device).c_str(), 1);
  }
  tavrel::gui::CDlgDownload dialog(&main);
  if (roots) {
    setenv("TAVREL_DEVICE_ROOTS", previousRoots.c_str(), 1);
  } else {
    unsetenv("TAVREL_DEVICE_ROOTS");
  }
  dialog.show();
  QTest::mouseClick(dialog.findChild<QPushButton*>("1039"), Qt::LeftButton);
  const auto lists = [&dialog](bool (*done)(const QLabel*, const QProgressBar*)) {
    for (const char* id : {"1034", "1035", "1036", "1037", "1038", "1051", "1052", "1053"}) {
      if (!done(dialog.findChild<QLabel*>(id),
                dialog.findChild<QProgressBar*>(QString(id) + "-transfer"))) {
        return false;
      }
    }
    return true;
  };
  static const QString notDownloaded =
      QString::fromStdString(tavrel::NotDownloadedText(tavrel::gui::QtTranslate()));
  const auto ended = [](const QLabel* status, const QProgressBar*) {
    return !status->text().contains('.') && status->text() != notDownloaded;
  };
  const auto underWay = [](const QLabel* status, const QProgressBar* bar) {
    return status->text() != notDownloaded &&
           (!status->text().contains('.') || (bar->maximum() > 0 && bar->value() > 300));
  };
  bool ok = QTest::qWaitFor([&] { return lists(underWay); }, 60000) &&
            Save(dialog, out.filePath("download-dialog-running.png"));
  ok = QTest::qWaitFor([&] { return lists(ended); }, 120000) &&
       Save(dialog, out.filePath("download-dialog-done.png")) && ok;
  return ok;
}

// The upload dialog listing the cars of TAVREL_SCREENSHOT_UPLOAD_DEVICE, and after an upload
// that the simulator stopped at the second car.
bool SaveUploadDialog(QWidget& main, const QDir& out) {
  const char* device = std::getenv("TAVREL_SCREENSHOT_UPLOAD_DEVICE");
  if (!device) return true;
  setenv("TAVREL_DEVICE_ROOTS", device, 1);
  QString box;
  tavrel::gui::SetMessageBoxHook([&box](QWidget*, const QString& text, const QString&) { box = text; });
  tavrel::gui::CDlgUpload dialog(&main);
  unsetenv("TAVREL_DEVICE_ROOTS");
  dialog.show();
  bool ok = QTest::qWaitFor([&] { return !dialog.IsBusy() && dialog.listModel()->rowCount() > 0; },
                            20000) &&
            Save(dialog, out.filePath("upload-dialog.png"));
  QTest::mouseClick(dialog.findChild<QPushButton*>("1006"), Qt::LeftButton);
  ok = QTest::qWaitFor([&] { return !box.isEmpty() && !dialog.IsBusy(); }, 60000) &&
       Save(dialog, out.filePath("upload-dialog-after.png")) && ok;
  std::cout << "the upload ended with: " << box.toStdString() << std::endl;
  tavrel::gui::SetMessageBoxHook(nullptr);
  return ok;
}

// The sync window on TAVREL_SCREENSHOT_SYNC_DEVICE before a sync, while its lists come in from the
// paced download server (after SaveDownloadDialog has pointed the settings at it), once it has
// ended, and its journal page with the attempts of the whole session.
bool SaveSyncWindow(QWidget& main, const QDir& out) {
  const char* device = std::getenv("TAVREL_SCREENSHOT_SYNC_DEVICE");
  if (!device) return true;
  setenv("TAVREL_DEVICE_ROOTS", device, 1);
  QString box, caption;
  tavrel::gui::SetMessageBoxHook([&box, &caption](QWidget*, const QString& text, const QString& title) {
    box = text;
    caption = title;
  });
  tavrel::gui::CSyncWindow window(&main);
  unsetenv("TAVREL_DEVICE_ROOTS");
  QSignalSpy read(&window, &tavrel::gui::CSyncWindow::summaryShown);
  bool ok = read.wait(20000) && Save(window, out.filePath("sync-window.png"));
  QSignalSpy finished(&window, &tavrel::gui::CSyncWindow::syncFinished);
  QSignalSpy readAgain(&window, &tavrel::gui::CSyncWindow::summaryShown);
  QTest::mouseClick(window.findChild<QPushButton*>("start"), Qt::LeftButton);
  // The kinds uploaded, the small lists in and the paced ones a megabyte or more on their way.
  const QString succeeded = QString::fromStdString(
      tavrel::BlacklistStatusText(tavrel::BlacklistProgress::kSucceeded, tavrel::gui::QtTranslate()));
  const auto listsUnderWay = [&window, &succeeded] {
    int fetching = 0;
    int done = 0;
    for (int i = 0; i < 8; ++i) {
      const QString state = window.findChild<QLabel*>(QString("list-%1-state").arg(i))->text();
      fetching += state.endsWith(" MiB") ? 1 : 0;
      done += state == succeeded ? 1 : 0;
    }
    return fetching >= 2 && done >= 3;
  };
  ok = QTest::qWaitFor(listsUnderWay, 60000) &&
       Save(window, out.filePath("sync-window-running.png")) && ok;
  // Once it has ended and the device has been read again.
  ok = (finished.count() > 0 || finished.wait(120000)) &&
       (readAgain.count() > 0 || readAgain.wait(20000)) &&
       Save(window, out.filePath("sync-window-done.png")) && ok;
  std::cout << "the sync ended with: " << box.toStdString() << std::endl;
  window.findChild<QTabWidget*>("pages")->setCurrentIndex(1);
  auto* entries = window.findChild<QTableView*>();
  ok = entries &&
       QTest::qWaitFor([entries] { return entries->model() && entries->model()->rowCount() > 0; },
                       20000) &&
       ok;
  // A row that did not end well, its reason whole under the table.
  for (int row = 0; entries && row < entries->model()->rowCount(); ++row) {
    if (!entries->model()->index(row, 5).data().toString().isEmpty()) {
      entries->setCurrentIndex(entries->model()->index(row, 0));
      break;
    }
  }
  ok = entries && Save(window, out.filePath("sync-window-journal.png")) && ok;
  tavrel::gui::SetMessageBoxHook(nullptr);
  return ok;
}

// The box over the sync window when both servers are down, on the upload dialog's device, where
// records still wait: one sentence for the one cause, the details behind their button.
bool SaveFailedSync(QWidget& main, const QDir& out) {
  const char* device = std::getenv("TAVREL_SCREENSHOT_UPLOAD_DEVICE");
  if (!device) return true;
  tavrel::SetUploadPort("1");
  tavrel::SetDownloadPort("1");
  setenv("TAVREL_DEVICE_ROOTS", device, 1);
  QString box, caption;
  tavrel::gui::SetMessageBoxHook([&box, &caption](QWidget*, const QString& text, const QString& title) {
    box = text;
    caption = title;
  });
  tavrel::gui::CSyncWindow window(&main);
  unsetenv("TAVREL_DEVICE_ROOTS");
  QSignalSpy read(&window, &tavrel::gui::CSyncWindow::summaryShown);
  QSignalSpy finished(&window, &tavrel::gui::CSyncWindow::syncFinished);
  window.show();
  bool ok = read.wait(20000);
  QTest::mouseClick(window.findChild<QPushButton*>("start"), Qt::LeftButton);
  ok = (finished.count() > 0 || finished.wait(120000)) &&
       QTest::qWaitFor([&box] { return !box.isEmpty(); }, 20000) && ok;
  tavrel::gui::SetMessageBoxHook(nullptr);
  std::cout << "the failed sync said: " << box.toStdString() << std::endl;
  if (!ok) return false;
  const std::unique_ptr<QMessageBox> failed = tavrel::gui::BuildMessageBox(&window, box, caption);
  failed->setDetailedText(" ");
  for (QAbstractButton* button : failed->buttons()) {
    if (failed->buttonRole(button) == QMessageBox::ActionRole) {
      button->setText(QCoreApplication::translate("MessageBox", "显示详细信息"));
    }
  }
  return Save(*failed, out.filePath("sync-failed-box.png"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(new tavrel::gui::FocusFrameStyle(QApplication::style()->name()));
  if (argc < 2) {
    std::cerr << "usage: tavrel-screenshots OUTPUT_DIR\n";
    return 2;
  }
  if (const char* config = std::getenv("TAVREL_CONFIG")) tavrel::UseSettingsFile(config);
  tavrel::StartNetworkLibrary();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = true;

  // The sync device is plugged in while the main window is open, so its hint shows.
  if (const char* device = std::getenv("TAVREL_SCREENSHOT_SYNC_DEVICE")) {
    setenv("TAVREL_DEVICE_ROOTS", device, 1);
  }
  tavrel::gui::CTavrelDlg main;
  QSignalSpy shown(&main, &tavrel::gui::CTavrelDlg::serviceInfoShown);
  QSignalSpy hinted(&main, &tavrel::gui::CTavrelDlg::deviceHintShown);
  shown.wait(12000);
  if (hinted.isEmpty()) hinted.wait(12000);
  ok = Save(main, out.filePath("main-window.png")) && ok;
  unsetenv("TAVREL_DEVICE_ROOTS");
  tavrel::gui::CDlgSettings settings(&main);
  ok = Save(settings, out.filePath("settings-dialog.png")) && ok;
  tavrel::gui::CAboutDlg about(&main);
  ok = Save(about, out.filePath("about-box.png")) && ok;
  ok = SaveUploadDialog(main, out) && ok;
  ok = SaveDownloadDialog(main, out) && ok;
  ok = SaveSyncWindow(main, out) && ok;
  ok = SaveFailedSync(main, out) && ok;
  return ok ? 0 : 1;
}
