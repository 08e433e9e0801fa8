#include "upload/upload_jobs.h"

#include <sqlite3.h>

#include <memory>
#include <new>

#include "config/date_text.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "devicedb/sqlite_db.h"
#include "service/service_calls.h"
#include "upload/record_upload.h"
#include "upload/upload_journal.h"

namespace tavrel {

namespace {

// Rows go to the dialog in batches: few enough calls for a long list, small enough that the
// dialog's thread is never held for long.
constexpr std::size_t kRowsPerBatch = 500;

}  // namespace

ListRow DisplayRow(RecordKind kind, ListRow columns) {
  for (const DateColumn& date : FactsOf(kind).dateColumns) {
    if (date.column < 0 || date.column >= static_cast<int>(columns.size())) continue;
    std::string& text = columns[static_cast<std::size_t>(date.column)];
    if (date.withoutDateChars) text = WithoutDateChars(std::move(text));
    text = FormatCompactDateTime(text);
  }
  return columns;
}

std::string PendingCountText(int count, RecordKind kind) {
  return "共 " + std::to_string(count) + " 条未上传" + KindDisplayName(kind);
}

std::string UploadResultMessage(int number, RecordKind kind) {
  if (number < 0) return "上传失败,请重新再试";
  return "上传成功,共上传 " + std::to_string(number) + " 条" + KindDisplayName(kind);
}

int PendingQueryJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind) {
  dialog->QueryProgress(QueryCode::kStarted);
  CDbSQLite db;
  if (!db.Open(KindDatabase(device, kind), device.deviceRoot)) {
    dialog->QueryProgress(QueryCode::kOpenFailed);
    return 0;
  }
  std::unique_ptr<CSqlStatement> query(new (std::nothrow) CSqlStatement(db, PendingQuery(kind)));
  if (!query) {
    dialog->QueryProgress(QueryCode::kNoMemory);
    return 0;
  }
  dialog->ClearList();
  const int columns = query->ColumnCount();
  int rows = 0;
  std::vector<ListRow> batch;
  while (query->NextRow()) {
    ListRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(query->ColumnText(c));
    batch.push_back(DisplayRow(kind, std::move(row)));
    ++rows;
    if (batch.size() == kRowsPerBatch) dialog->InsertRowsOnTop(std::exchange(batch, {}));
  }
  if (!batch.empty()) dialog->InsertRowsOnTop(std::move(batch));
  // A table the database does not hold lists as empty (its box has been shown); a lock or a
  // damaged file is not "nothing waiting": the listing failed.
  if (!query->Succeeded() && query->LastCode() != SQLITE_MISUSE) {
    dialog->ClearList();
    dialog->QueryProgress(QueryCode::kOpenFailed);
    return 0;
  }
  dialog->SetCountText(PendingCountText(rows, kind));
  query.reset();
  dialog->QueryProgress(QueryCode::kDone);
  return 0;
}

int UploadJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind,
              const std::vector<std::string>& ids, std::stop_token stop) {
  dialog->UploadProgress(UploadCode::kStarted, 0);
  const int n = static_cast<int>(ids.size());
  if (n <= 0) {
    dialog->UploadProgress(UploadCode::kNothing, 0);
    return 0;
  }
  RecordUploader uploader(device, kind, GetUploadServer(), stop);
  const std::string journal = UploadJournalPath();
  bool journalWarned = false;
  int accepted = 0;
  for (const std::string& id : ids) {
    if (stop.stop_requested()) {
      dialog->UploadStopped({id, kCallFailedResult, false, false, "已停止，未上传"});
      dialog->UploadProgress(UploadCode::kFinished, kUploadFailedNumber);
      return 0;
    }
    const UploadOutcome outcome = uploader.Upload(id);
    if (!AppendToUploadJournal(journal, kind, outcome) && !journalWarned) {
      journalWarned = true;
      dialog->JournalUnwritable(journal);
    }
    if (!outcome.settled) {
      dialog->UploadStopped(outcome);
      dialog->UploadProgress(UploadCode::kFinished, kUploadFailedNumber);
      return 0;
    }
    dialog->UploadProgress(UploadCode::kAccepted, ++accepted);
  }
  dialog->UploadProgress(UploadCode::kFinished, n);
  return 0;
}

}  // namespace tavrel
