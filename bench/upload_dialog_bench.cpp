// The upload dialog offscreen, driven as an officer would: open it on a device and wait for the
// listing, or click 上传 and wait for the result. Prints seconds (and, for the listing, the
// longest time the UI thread went without running a 10 ms timer).
//   upload_dialog_bench list|upload   (settings from TAVREL_CONFIG, device from TAVREL_DEVICE_ROOTS)
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "message_box.h"
#include "record_list_model.h"
#include "upload_dialog.h"
#include "util/network_startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "list" && mode != "upload") {
    std::fprintf(stderr, "usage: upload_dialog_bench list|upload\n");
    return 2;
  }
  if (const char* config = std::getenv("TAVREL_CONFIG")) tavrel::UseSettingsFile(config);
  tavrel::StartNetworkLibrary();
  QString lastBox;
  tavrel::gui::SetMessageBoxHook([&](QWidget*, const QString& text, const QString&) { lastBox = text; });

  // The longest stretch the UI thread was away from its event loop.
  QElapsedTimer sinceTick;
  qint64 longestGapMs = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceTick.restart());
  });

  QElapsedTimer clock;
  clock.start();
  tavrel::gui::CDlgUpload dialog;
  QSignalSpy finished(&dialog, &tavrel::gui::CDlgUpload::jobFinished);
  dialog.show();
  sinceTick.start();
  ticker.start();
  while (finished.isEmpty()) finished.wait(20000);
  const double listSeconds = clock.nsecsElapsed() / 1e9;
  if (mode == "list") {
    std::printf("listed %d records in %.3f s; longest UI pause %lld ms\n",
                dialog.listModel()->rowCount(), listSeconds, static_cast<long long>(longestGapMs));
    return 0;
  }
  finished.clear();
  clock.restart();
  dialog.findChild<QPushButton*>("1006")->click();
  while (lastBox.isEmpty()) finished.wait(60000);
  std::printf("%.3f\n", clock.nsecsElapsed() / 1e9);
  std::fprintf(stderr, "%s\n", qPrintable(lastBox));
  return lastBox.startsWith("上传成功") ? 0 : 1;
}
