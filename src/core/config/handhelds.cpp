#include "config/handhelds.h"

#include "config/device_paths.h"
#include "config/settings.h"

namespace tavrel {

std::vector<std::string> ListHandhelds() {
  std::vector<std::string> handhelds;
  const std::string database = GetDezDbPath();
  for (const std::string& root : ListDeviceRoots()) {
    if (HoldsDeviceFile(root, database)) handhelds.push_back(root);
  }
  return handhelds;
}

}  // namespace tavrel
