// The 设备同步 window offscreen, driven as an officer would: open it on the device, wait for the
// counts, click 开始同步 and wait for the end of the run. Prints the seconds from the click to
// the end, and "ok" or the summary when something did not end well.
//   sync_window_bench   (settings from TAVREL_CONFIG, device from TAVREL_DEVICE_ROOTS)
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "message_box.h"
#include "sync_window.h"
#include "util/network_startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (const char* config = std::getenv("TAVREL_CONFIG")) tavrel::UseSettingsFile(config);
  tavrel::StartNetworkLibrary();
  QString lastBox;
  tavrel::gui::SetMessageBoxHook([&](QWidget*, const QString& text, const QString&) { lastBox = text; });

  tavrel::gui::CSyncWindow window;
  QSignalSpy shown(&window, &tavrel::gui::CSyncWindow::summaryShown);
  QSignalSpy finished(&window, &tavrel::gui::CSyncWindow::syncFinished);
  window.show();
  while (shown.isEmpty()) {
    if (!shown.wait(60000)) {
      std::fprintf(stderr, "sync_window_bench: no device summary\n");
      return 1;
    }
  }
  auto* start = window.findChild<QPushButton*>("start");
  if (!start || !start->isEnabled()) {
    std::fprintf(stderr, "sync_window_bench: 开始同步 is not there to click\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  start->click();
  while (finished.isEmpty()) finished.wait(600000);
  std::printf("%.3f\n", clock.nsecsElapsed() / 1e9);
  std::fprintf(stderr, "%s\n", qPrintable(lastBox));
  return 0;
}
