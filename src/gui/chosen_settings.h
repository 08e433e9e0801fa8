// The settings file given with --config, taken only where it can be kept.
#pragma once

#include <string>

namespace tavrel::gui {

// Makes `file` (an absolute path) the settings file when its folder exists and takes new
// files; otherwise shows a box that says which of the two is wrong and answers false.
// Call it on the UI thread at start-up, before any other thread runs.
bool UseChosenSettingsFile(const std::string& file);

}  // namespace tavrel::gui
