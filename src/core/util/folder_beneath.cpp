/*
 * Walks down from a root descriptor, opening each named part relative to the folder opened before
 * it.
 */
#include "util/folder_beneath.h"

#include <fcntl.h>

#include <algorithm>

namespace tavrel {

UniqueFd OpenFolderBeneath(const std::string& root, const std::string& relative) {
  UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 0;
  while (folder && start < relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    // openat runs before the assignment, while the parent is still open; a failure leaves the
    // folder invalid, which ends the loop.
    folder = UniqueFd(::openat(folder.get(), part.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return folder;
}

}  // namespace tavrel
