// Whether a chosen settings file can be kept where it was asked for. A file that cannot be
// written would leave every setting empty, and every listing would answer "0 records".
#pragma once

#include <string>

namespace tavrel {

enum class SettingsFolderState {
  kUsable,       // the folder exists and this process may create and replace files in it
  kMissing,      // no folder by that name
  kNotWritable,  // the folder exists but this process may not add files to it
};

// The state of the folder holding `file` (an absolute path).
SettingsFolderState CheckSettingsFolder(const std::string& file);

}  // namespace tavrel
