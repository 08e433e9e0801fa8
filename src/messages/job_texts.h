// The words of the jobs' windows and reports that the command line shares with the desktop
// program: kind names, counts, results, the lists' states.
#pragma once

#include <string>

#include "devicedb/record_kind.h"
#include "download/blacklists.h"
#include "translate.h"

namespace tavrel {

// "车辆信息", "人员信息", "物品信息", "人员核查记录", "车辆核查记录"; "" for any other value.
std::string KindText(int kind, const Translate& tr);
inline std::string KindText(RecordKind kind, const Translate& tr) {
  return KindText(static_cast<int>(kind), tr);
}

// "共 %d 条未上传%s".
std::string PendingCountText(int count, RecordKind kind, const Translate& tr);

// The upload dialog's message for the upload job's final report.
std::string UploadResultText(int number, RecordKind kind, const Translate& tr);

// The status text the download dialog shows for a code; "" for a value outside the enum.
std::string BlacklistStatusText(BlacklistProgress code, const Translate& tr);
// The status text of a list no job has reported on.
std::string NotDownloadedText(const Translate& tr);

}  // namespace tavrel
