// Renders the windows offscreen into PNG files for the README:
//   tavrel-screenshots OUTPUT_DIR
// The settings in use (--config via TAVREL_CONFIG) decide which service answers the main
// window's service line; the tool waits for it before taking the picture.
#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <cstdlib>
#include <iostream>

#include "about_dialog.h"
#include "config/settings.h"
#include "main_window.h"
#include "settings_dialog.h"
#include "util/network_startup.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool ok = window.grab().save(path);
  std::cout << (ok ? "wrote " : "could not write ") << path.toStdString() << std::endl;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: tavrel-screenshots OUTPUT_DIR\n";
    return 2;
  }
  if (const char* config = std::getenv("TAVREL_CONFIG")) tavrel::UseSettingsFile(config);
  tavrel::StartNetworkLibrary();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  bool ok = true;

  tavrel::gui::CTavrelDlg main;
  QSignalSpy shown(&main, &tavrel::gui::CTavrelDlg::serviceInfoShown);
  shown.wait(12000);
  ok = Save(main, out.filePath("main-window.png")) && ok;
  tavrel::gui::CDlgSettings settings(&main);
  ok = Save(settings, out.filePath("settings-dialog.png")) && ok;
  tavrel::gui::CAboutDlg about(&main);
  ok = Save(about, out.filePath("about-box.png")) && ok;
  return ok ? 0 : 1;
}
