// tavrel: the desktop program. The main window's modal loop is the whole run.
#include <QApplication>
#include <QFileInfo>

#include "config/settings.h"
#include "main_window.h"
#include "message_box.h"
#include "ui_thread.h"
#include "util/network_startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tavrel");

  const QStringList args = QApplication::arguments();
  const int config = args.indexOf("--config");
  if (config >= 0 && config + 1 < args.size()) {
    tavrel::UseSettingsFile(QFileInfo(args[config + 1]).absoluteFilePath().toStdString());
  }

  if (!tavrel::StartNetworkLibrary()) {
    tavrel::gui::ShowMessageBox(nullptr, tavrel::kNetworkStartupFailedText, "Tavrel");
    return 1;
  }
  tavrel::gui::InstallGuiAlertHook();

  tavrel::gui::CTavrelDlg dialog;
  dialog.exec();
  return 0;
}
