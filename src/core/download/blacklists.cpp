#include "download/blacklists.h"

namespace tavrel {

std::string BlacklistStatusText(BlacklistProgress code) {
  switch (code) {
    case BlacklistProgress::kDownloading: return "正在下载...";
    case BlacklistProgress::kUpdating: return "正在更新...";
    case BlacklistProgress::kCleaning: return "正在清理...";
    case BlacklistProgress::kSucceeded: return "下载成功";
    case BlacklistProgress::kDownloadFailed: return "下载失败";
    case BlacklistProgress::kUpdateFailed: return "更新失败";
  }
  return {};
}

int FindBlacklist(const std::string& name) {
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    if (name == kBlacklists[i].name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tavrel
