// The eight daily blacklists, and what a download job reports about one of them.
#pragma once

#include <array>
#include <string>

namespace tavrel {

struct BlacklistEntry {
  const char* name;     // used verbatim in the server URL and in both file names
  const char* caption;  // the list's button text in the download dialog
};

inline constexpr std::array<BlacklistEntry, 8> kBlacklists = {{
    {"Escapee", "[&1] 在逃人员库"},
    {"Suspect", "[&2] 布控人员库"},
    {"BDQCar", "[&3] 被盗抢车辆"},
    {"SuspectCar", "[&4] 布控车辆库"},
    {"Investigate", "[&5] 查缉堵截库"},
    {"Drug", "[&6]吸毒人员库"},
    {"Petition", "[&7]重点上访库"},
    {"Important", "[&8]重点人员库"},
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

// The status text the download dialog shows for a code; "" for a value outside the enum.
std::string BlacklistStatusText(BlacklistProgress code);
inline constexpr const char* kNotDownloadedText = "尚未下载";

// Index of the list named `name`, or -1.
int FindBlacklist(const std::string& name);

}  // namespace tavrel
