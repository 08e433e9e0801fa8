/*
 * Picks and fills the sentences an upload run shows beside its counts, each looked up through the
 * caller's translation function at the moment of the call.
 */
#include "upload_notes.h"

#include "job_texts.h"
#include "service/service_calls.h"
#include "status_text.h"

namespace tavrel {

namespace {

// Must equal the literal in each QT_TRANSLATE_NOOP below, or the marked and the looked-up texts
// part ways.
constexpr const char* kContext = "Jobs";

}  // namespace

std::string UploadNoteText(const UploadOutcome& outcome, const Translate& tr) {
  const std::string id = ShownValue(outcome.id);
  // Tested before fromJournal, so a possible duplicate is told even for a record settled from the
  // journal.
  if (outcome.maybeTwice && outcome.answer == kAcceptedResult) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "记录 %1 在上次中断时可能已到达服务器，已重新上传；服务器上可能有两份")),
                {id});
  }
  if (!outcome.fromJournal) return {};
  if (outcome.settledBefore) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "记录 %1 已于 %2 被服务器接收，未重复上传（设备数据可能来自备份）")),
                {id, ShownValue(outcome.acceptedAt)});
  }
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "记录 %1 此前已被服务器接受，本次只在设备上补记，未重复发送")),
              {id});
}

std::string WaitingForUploadText(std::optional<RecordKind> other, const Translate& tr) {
  if (!other) {
    return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "正在等待同一设备上的另一个上传完成当前记录"));
  }
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Jobs", "正在等待同一设备上的另一个上传（%1）完成当前记录")),
              {KindText(*other, tr)});
}

std::string MaybeTwiceText(const Translate& tr) {
  return tr(kContext, QT_TRANSLATE_NOOP("Jobs", "可能重复"));
}

}  // namespace tavrel
