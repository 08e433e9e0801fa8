#include "chosen_settings.h"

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
  const QString reason =
      state == SettingsFolderState::kMissing ? "文件夹不存在" : "文件夹不可写";
  ShowMessageBox(nullptr, "无法使用设置文件 " + QString::fromStdString(file) + "：" + reason,
                 "Tavrel");
  return false;
}

}  // namespace tavrel::gui
