/*
 * Finds a blacklist's table index by exact, case-sensitive name; unknown names give -1.
 */
#include "download/blacklists.h"

namespace tavrel {

int FindBlacklist(const std::string& name) {
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    if (name == kBlacklists[i].name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tavrel
