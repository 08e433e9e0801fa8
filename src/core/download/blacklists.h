// The eight daily blacklists, and what a download job reports about one of them.
#pragma once

#include <array>
#include <string>

namespace tavrel {

struct BlacklistEntry {
  const char* name;  // used verbatim in the server URL and in both file names
};

// In the order of the download dialog's buttons.
inline constexpr std::array<BlacklistEntry, 8> kBlacklists = {{
    {"Escapee"},
    {"Suspect"},
    {"BDQCar"},
    {"SuspectCar"},
    {"Investigate"},
    {"Drug"},
    {"Petition"},
    {"Important"},
}};

// What a download job reports about its list; the numbers are those of WM_BLACKLIST_PROGRESS.
enum class BlacklistProgress : int {
  kDownloading = 1,
  kUpdating = 2,
  kCleaning = 3,
  kSucceeded = 0,
  kDownloadFailed = -1,
  kUpdateFailed = -2,
};

// True for the three codes that end a job.
constexpr bool IsFinal(BlacklistProgress code) {
  return code == BlacklistProgress::kSucceeded || code == BlacklistProgress::kDownloadFailed ||
         code == BlacklistProgress::kUpdateFailed;
}

// Index of the list named `name`, or -1.
int FindBlacklist(const std::string& name);

}  // namespace tavrel
