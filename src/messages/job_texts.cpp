/*
 * Turns record kinds, counts and job codes into sentences, looking each one up through `tr`. The
 * count and result texts are templates whose %2 is the kind's name from KindText, translated on
 * its own before Fill inserts it.
 */
#include "job_texts.h"

#include <array>

namespace tavrel {

namespace {

constexpr const char* kContext = "Jobs";

// Indexed by the numeric value of the kind, so the order must follow RecordKind. An entry too few
// would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kRecordKindCount> kKindTexts = {
    QT_TRANSLATE_NOOP("Jobs", "车辆信息"),    QT_TRANSLATE_NOOP("Jobs", "人员信息"),
    QT_TRANSLATE_NOOP("Jobs", "物品信息"),    QT_TRANSLATE_NOOP("Jobs", "人员核查记录"),
    QT_TRANSLATE_NOOP("Jobs", "车辆核查记录"),
};

}  // namespace

std::string KindText(int kind, const Translate& tr) {
  // Tested before the cast, which would turn -1 into a huge index.
  if (kind < 0 || kind >= kRecordKindCount) return {};
  return tr(kContext, kKindTexts[static_cast<std::size_t>(kind)]);
}

std::string PendingCountText(int count, RecordKind kind, const Translate& tr) {
  // A count of 3 and the kind with value 0 give "共 3 条未上传车辆信息" when `tr` returns the source.
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "共 %1 条未上传%2")),
              {std::to_string(count), KindText(kind, tr)});
}

std::string UploadResultText(int number, RecordKind kind, const Translate& tr) {
  // Only a negative number means failure; 0 is reported as a success with 0 records.
  if (number < 0) return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "上传失败,请重新再试"));
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "上传成功,共上传 %1 条%2")),
              {std::to_string(number), KindText(kind, tr)});
}

std::string BlacklistStatusText(BlacklistProgress code, const Translate& tr) {
  // Without a default label, a compiler that checks enum switches can warn about a new code that
  // has no text here.
  switch (code) {
    case BlacklistProgress::kDownloading: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "正在下载..."));
    case BlacklistProgress::kUpdating: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "正在更新..."));
    case BlacklistProgress::kCleaning: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "正在清理..."));
    case BlacklistProgress::kSucceeded: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "下载成功"));
    case BlacklistProgress::kDownloadFailed: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "下载失败"));
    case BlacklistProgress::kUpdateFailed: return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "更新失败"));
  }
  return {};
}

std::string NotDownloadedText(const Translate& tr) {
  return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "尚未下载"));
}

}  // namespace tavrel
