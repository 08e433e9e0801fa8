#include "download/blacklists.h"

namespace tavrel {

std::string BlacklistStatusText(int code) {
  switch (code) {
    case kDownloading: return "正在下载...";
    case kUpdating: return "正在更新...";
    case kCleaning: return "正在清理...";
    case kSucceeded: return "下载成功";
    case kDownloadFailed: return "下载失败";
    case kUpdateFailed: return "更新失败";
    default: return {};
  }
}

int FindBlacklist(const std::string& name) {
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    if (name == kBlacklists[i].name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tavrel
