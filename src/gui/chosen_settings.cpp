/*
 * Checks the folder of a settings file before adopting it: only a usable one leads to
 * UseSettingsFile, otherwise a box names the file and the reason.
 */
#include "chosen_settings.h"

#include <QCoreApplication>
#include <QString>

#include "config/settings.h"
#include "config/settings_folder.h"
#include "message_box.h"

namespace tavrel::gui {

bool UseChosenSettingsFile(const std::string& file) {
  const SettingsFolderState state = CheckSettingsFolder(file);
  if (state == SettingsFolderState::kUsable) {
    UseSettingsFile(file);
    return true;
  }
  // The texts are only marked here and translated when the message is built; any unusable state
  // other than missing is reported as not writable.
  const char* reason = state == SettingsFolderState::kMissing
                           ? QT_TRANSLATE_NOOP("ChosenSettings", "文件夹不存在")
                           : QT_TRANSLATE_NOOP("ChosenSettings", "文件夹不可写");
  ShowMessageBox(nullptr,
                 QCoreApplication::translate("ChosenSettings", "无法使用设置文件 %1：%2")
                     .arg(QString::fromStdString(file),
                          QCoreApplication::translate("ChosenSettings", reason)),
                 "Tavrel");
  return false;
}

}  // namespace tavrel::gui
