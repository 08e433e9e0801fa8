// The eight daily blacklists, and what a download job reports about one of them.
#pragma once

#include <array>
#include <string>

namespace tavrel {

struct BlacklistEntry {
  const char* name;     // used verbatim in the server URL and in both file names
  int buttonId;         // the list's button in the download dialog
  int statusLabelId;    // its status text there
  const char* caption;  // the button's text
};

inline constexpr std::array<BlacklistEntry, 8> kBlacklists = {{
    {"Escapee", 1026, 1034, "[&1] 在逃人员库"},
    {"Suspect", 1027, 1035, "[&2] 布控人员库"},
    {"BDQCar", 1028, 1036, "[&3] 被盗抢车辆"},
    {"SuspectCar", 1029, 1037, "[&4] 布控车辆库"},
    {"Investigate", 1030, 1038, "[&5] 查缉堵截库"},
    {"Drug", 1048, 1051, "[&6]吸毒人员库"},
    {"Petition", 1049, 1052, "[&7]重点上访库"},
    {"Important", 1050, 1053, "[&8]重点人员库"},
}};

// Codes of WM_BLACKLIST_PROGRESS, sent with the list's index.
enum BlacklistProgress : int {
  kDownloading = 1,
  kUpdating = 2,
  kCleaning = 3,
  kSucceeded = 0,
  kDownloadFailed = -1,
  kUpdateFailed = -2,
};

// The status text the download dialog shows for a code; "" for codes it ignores.
std::string BlacklistStatusText(int code);
inline constexpr const char* kNotDownloadedText = "尚未下载";

// Index of the list named `name`, or -1.
int FindBlacklist(const std::string& name);

}  // namespace tavrel
