// tavrel: the desktop program. The main window's modal loop is the whole run.
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include "alert_box.h"
#include "chosen_settings.h"
#include "command_line.h"
#include "desktop_command_line.h"
#include "end_of_run.h"
#include "focus_frame_style.h"
#include "language.h"
#include "main_window.h"
#include "message_box.h"
#include "qt_translate.h"
#include "status_text.h"
#include "termination.h"
#include "util/network_startup.h"


int main(int argc, char** argv) {
  // Answered before QApplication, which needs a display.
  const tavrel::gui::GuiCommandLine line = tavrel::gui::ReadGuiCommandLine(argc, argv);
  const tavrel::Translate terminalWords =
      tavrel::TranslateWith(tavrel::Catalogue::Of(tavrel::LanguageFromEnvironment()));
  switch (line.action) {
    case tavrel::gui::GuiCommandLine::Action::kHelp:
      std::fputs(tavrel::DesktopUsageText(terminalWords).c_str(), stdout);
      return 0;
    case tavrel::gui::GuiCommandLine::Action::kVersion:
      std::puts("tavrel " TAVREL_VERSION);
      return 0;
    case tavrel::gui::GuiCommandLine::Action::kUsageError:
      std::fprintf(stderr, "%s\n",
                   tavrel::DesktopUsageError(line.problem, line.problemWord, terminalWords).c_str());
      return 2;
    case tavrel::gui::GuiCommandLine::Action::kRun:
      break;
  }
  // Before QApplication: its platform plugin starts threads, and they must block the signals too.
  tavrel::gui::Termination termination;
  QApplication app(argc, argv);
  // The style chosen (the desktop's, or -style), with a focus frame that can be seen.
  QApplication::setStyle(new tavrel::gui::FocusFrameStyle(QApplication::style()->name()));
  termination.Listen();
  QApplication::setApplicationName("Tavrel");
  // The name of the installed menu entry, so a desktop (a Wayland one above all) matches the
  // window to its entry and icon.
  QGuiApplication::setDesktopFileName(TAVREL_APP_ID);
  tavrel::gui::UseLanguage(tavrel::LanguageFromEnvironment());

  // Until the main window is up nothing needs stopping: a request ends the program at once, a
  // start-up box on the screen included.
  const QMetaObject::Connection startingUp =
      QObject::connect(&termination, &tavrel::gui::Termination::requested,
                       [](int signal) { std::_Exit(128 + signal); });
  if (!line.configFile.empty() &&
      !tavrel::gui::UseChosenSettingsFile(
          QFileInfo(QString::fromLocal8Bit(line.configFile)).absoluteFilePath().toStdString())) {
    return 2;
  }

  if (const tavrel::Status network = tavrel::StartNetworkLibrary(); !network.ok()) {
    tavrel::gui::ShowMessageBox(
        nullptr, QString::fromStdString(tavrel::StatusText(network, tavrel::gui::QtTranslate())),
        "Tavrel");
    return 1;
  }
  tavrel::gui::InstallGuiAlertHook();

  QObject::disconnect(startingUp);
  tavrel::gui::CTavrelDlg dialog;
  // Jobs stop and clean up, then the windows close. A second request means the user will not
  // wait for that (a slow device finishing its sync): the program ends at once.
  bool ending = false;
  QObject::connect(&termination, &tavrel::gui::Termination::requested, &dialog,
                   [&ending](int signal) {
                     if (ending) std::_Exit(128 + signal);
                     ending = true;
                     // From now on nobody answers boxes: none is shown.
                     tavrel::gui::SetMessageBoxHook(
                         [](QWidget*, const QString&, const QString&) {});
                     tavrel::gui::EndRun();
                   });
  dialog.exec();
  const int received = termination.receivedSignal();
  return received == 0 ? 0 : 128 + received;
}
