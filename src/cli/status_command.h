// tavrel-cli status: the device at a glance, for the officer and for monitoring scripts.
#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

int RunStatus(const std::vector<std::string>& args);
extern const char* const kStatusUsage;

}  // namespace tavrel::cli
