// Opening a device folder so that nothing on the way can lead off the device.
#pragma once

#include <string>

#include "util/unique_fd.h"

namespace tavrel {

// Opens the folder `relative` ('/'-separated; empty or "." parts are skipped) beneath the
// folder `root`, one part at a time and following no link: a link, or "..", could lead off
// the device. Invalid when a part is missing, not a folder, a link or "..".
UniqueFd OpenFolderBeneath(const std::string& root, const std::string& relative);

}  // namespace tavrel
