// The download dialog offscreen, driven as an officer would: click 全部下载 and wait until all
// eight lists have ended. Prints the seconds from the click to the last end, then the longest
// time the UI thread went without running a 10 ms timer; exit status 0 when all eight succeeded.
//   download_dialog_bench   (settings from TAVREL_CONFIG, device from TAVREL_DEVICE_ROOTS)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "download_dialog.h"
#include "message_box.h"
#include "util/network_startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (const char* config = std::getenv("TAVREL_CONFIG")) tavrel::UseSettingsFile(config);
  tavrel::StartNetworkLibrary();
  QEventLoop loop;
  QString box;
  tavrel::gui::SetMessageBoxHook([&](QWidget*, const QString& text, const QString&) {
    box = text;
    loop.quit();
  });

  tavrel::gui::CDlgDownload dialog;
  dialog.show();
  QApplication::processEvents();  // shown and painted before the clock starts
  int ended = 0, succeeded = 0;
  QObject::connect(&dialog, &tavrel::gui::CDlgDownload::progressApplied, [&](int code, int) {
    if (code > 0) return;
    ++ended;
    if (code == 0) ++succeeded;
    if (ended == 8) loop.quit();
  });

  QElapsedTimer sinceTick;
  qint64 longestGapMs = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });

  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  ticker.start();
  dialog.findChild<QPushButton*>("1039")->click();
  if (box.isEmpty()) loop.exec();
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!box.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(box));
    return 1;
  }
  std::printf("%.3f %lld\n", seconds, static_cast<long long>(longestGapMs));
  return succeeded == 8 ? 0 : 1;
}
