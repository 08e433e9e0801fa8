#include "config/settings_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tavrel {

SettingsFolderState CheckSettingsFolder(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return SettingsFolderState::kMissing;
  // The file is replaced through a temporary beside it: the folder must take new files.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return SettingsFolderState::kNotWritable;
  return SettingsFolderState::kUsable;
}

}  // namespace tavrel
