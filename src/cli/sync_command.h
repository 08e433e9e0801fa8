// tavrel-cli sync: the end-of-shift routine in one step, as the sync window runs it.
#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

int RunSync(const std::vector<std::string>& args);
extern const char* const kSyncUsage;

}  // namespace tavrel::cli
