#include "config/handhelds.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "config/device_paths.h"
#include "config/settings.h"

namespace tavrel {

std::vector<std::string> ListHandhelds() {
  std::vector<std::string> handhelds;
  // One handheld reached two ways (a link, a second mount) is still one handheld.
  std::set<std::pair<dev_t, ino_t>> seen;
  const std::string database = GetDezDbPath();
  for (const std::string& root : ListDeviceRoots()) {
    if (!HoldsDeviceFile(root, database)) continue;
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0 && !seen.emplace(st.st_dev, st.st_ino).second) continue;
    handhelds.push_back(root);
  }
  return handhelds;
}

}  // namespace tavrel
