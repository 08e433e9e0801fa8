/*
 * Shows the core's alerts as message boxes; capturing by reference works because RunOnUiThread
 * returns only afterwards.
 */
#include "ui_thread.h"

#include "message_box.h"
#include "util/alert.h"

namespace tavrel::gui {

void InstallGuiAlertHook() {
  SetAlertHook([](const std::string& text, const std::string& caption) {
    RunOnUiThread(qApp, [&] {
      ShowMessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption));
    });
  });
}

}  // namespace tavrel::gui
