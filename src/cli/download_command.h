// tavrel-cli download: the blacklist download dialog's jobs from a terminal.
#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

int RunDownload(const std::vector<std::string>& args);
extern const char* const kDownloadUsage;

}  // namespace tavrel::cli
