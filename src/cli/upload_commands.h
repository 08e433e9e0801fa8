// tavrel-cli pending / upload: the upload dialog's jobs from a terminal.
#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

int RunPending(const std::vector<std::string>& args);
int RunUpload(const std::vector<std::string>& args);

extern const char* const kPendingUsage;
extern const char* const kUploadUsage;

}  // namespace tavrel::cli
