#include "upload/upload_jobs.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "config/date_text.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "devicedb/sqlite_db.h"
#include "service/service_calls.h"
#include "upload/record_upload.h"
#include "upload/journal_upkeep.h"
#include "upload/upload_journal.h"
#include "upload/upload_lock.h"

namespace tavrel {

namespace {

// Rows go to the dialog in batches: few enough calls for a long list, small enough that the
// dialog's thread is never held for long.
constexpr std::size_t kRowsPerBatch = 500;

// How long a stop waits for the record in flight. Each step of a call has its own time-out,
// but a server that trickles its answer a byte at a time would hold the device (and the
// officer) for ever.
constexpr std::chrono::seconds kStopGrace{60};

// A stop token that is asked for `grace` after `stop` is.
class GraceAfterStop {
 public:
  GraceAfterStop(std::stop_token stop, std::chrono::seconds grace)
      : m_waiter([this, stop = std::move(stop), grace](std::stop_token ended) {
          std::mutex mutex;
          std::condition_variable_any wake;
          // Registered before the lock is taken: it may run at once, on this thread.
          std::stop_callback stopped(stop, [&] {
            { std::lock_guard<std::mutex> hold(mutex); }
            wake.notify_all();
          });
          std::unique_lock<std::mutex> lock(mutex);
          if (!wake.wait(lock, ended, [&] { return stop.stop_requested(); })) return;
          if (!wake.wait_for(lock, ended, grace, [] { return false; }) && !ended.stop_requested()) {
            m_cut.request_stop();
          }
        }) {}

  std::stop_token token() const { return m_cut.get_token(); }

 private:
  std::stop_source m_cut;
  std::jthread m_waiter;  // last: stopped and joined before the source goes
};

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

std::string ListingWithRowid(RecordKind kind) {
  std::string sql = PendingQuery(kind);
  return sql.insert(sql.find(" FROM "), ",rowid");
}

int PendingQueryJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind) {
  dialog->QueryProgress(QueryCode::kStarted);
  CDbSQLite db;
  if (!db.Open(KindDatabase(device, kind), device.deviceRoot)) {
    dialog->QueryProgress(QueryCode::kOpenFailed);
    return 0;
  }
  std::unique_ptr<CSqlStatement> query(
      new (std::nothrow) CSqlStatement(db, ListingWithRowid(kind)));
  if (!query) {
    dialog->QueryProgress(QueryCode::kNoMemory);
    return 0;
  }
  dialog->ClearList();
  const int columns = query->ColumnCount() - 1;  // the last one is the rowid
  int rows = 0;
  std::vector<ListRow> batch;
  std::vector<std::int64_t> rowids;
  while (query->NextRow()) {
    ListRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(query->ColumnText(c));
    batch.push_back(DisplayRow(kind, std::move(row)));
    rowids.push_back(query->ColumnInt64(columns));
    ++rows;
    if (batch.size() == kRowsPerBatch) {
      dialog->InsertRowsOnTop(std::exchange(batch, {}), std::exchange(rowids, {}));
    }
  }
  if (!batch.empty()) dialog->InsertRowsOnTop(std::move(batch), std::move(rowids));
  // A table the database does not hold lists as empty (its box has been shown); a lock or a
  // damaged file is not "nothing waiting": the listing failed.
  if (!query->Succeeded() && query->LastCode() != SQLITE_MISUSE) {
    dialog->ClearList();
    dialog->QueryProgress(QueryCode::kOpenFailed);
    return 0;
  }
  dialog->SetCount(rows);
  query.reset();
  dialog->QueryProgress(QueryCode::kDone);
  return 0;
}

int UploadJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind,
              const std::vector<RecordRow>& rows, std::stop_token stop) {
  dialog->UploadProgress(UploadCode::kStarted, 0);
  const int n = static_cast<int>(rows.size());
  if (n <= 0) {
    dialog->UploadProgress(UploadCode::kNothing, 0);
    return 0;
  }
  const auto stopAt = [&](const RecordRow& row, Status reason) {
    UploadOutcome stopped = OutcomeOf(row, kCallFailedResult, std::move(reason));
    stopped.aboutTheRun = true;
    dialog->UploadStopped(stopped);
    dialog->UploadProgress(UploadCode::kFinished, kUploadFailedNumber);
    return 0;
  };
  UploadLock lock;
  if (Status locked = UploadLock::Acquire(device, kind, &lock); !locked.ok()) {
    return stopAt(rows.front(),
                  locked.code() == StatusCode::kLockHeldElsewhere
                      ? Status(StatusCode::kAnotherUpload).WithKind(static_cast<int>(kind))
                      : Status(StatusCode::kUploadLockUnconfirmed).Because(std::move(locked)));
  }
  const JournalFiles journal = PrepareUploadJournal();
  // Without a journal a run cut off with a record on its way could not tell the next run.
  if (Status noted = AppendRunStarted(journal.file, kind); !noted.ok()) {
    return stopAt(rows.front(), std::move(noted));
  }
  const GraceAfterStop cut(stop, kStopGrace);
  UploadRunContext context;
  context.cut = cut.token();
  context.stop = stop;
  context.lock = &lock;
  context.waiting = [dialog](std::optional<RecordKind> other) {
    dialog->WaitingForOtherUpload(other);
  };
  RecordUploader uploader(device, kind, GetUploadServer(), journal, std::move(context));
  bool journalWarned = false;
  int accepted = 0;
  const RecordRow* lastSettled = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RecordRow& row = rows[i];
    if (stop.stop_requested()) {
      if (!lastSettled) return stopAt(row, Status(StatusCode::kStoppedNothingSent));
      return stopAt(row, Status(IsCheckKind(kind) ? StatusCode::kStoppedAfterDeleted
                                                  : StatusCode::kStoppedAfterMarked)
                             .WithRecord(lastSettled->id));
    }
    const UploadOutcome outcome = uploader.Upload(row, i + 1 < rows.size() ? &rows[i + 1] : nullptr);
    const bool journaled = AppendToUploadJournal(journal.file, kind, outcome).ok();
    if ((!journaled || uploader.journalFailed()) && !journalWarned) {
      journalWarned = true;
      dialog->JournalUnwritable(journal.file);
    }
    // One note per record: that the server may hold it twice says more than how it was settled.
    const bool maybeTwice = outcome.maybeTwice && outcome.answer == kAcceptedResult;
    if (maybeTwice) dialog->MaybeSentTwice(outcome);
    if (!outcome.settled) {
      dialog->UploadStopped(outcome);
      dialog->UploadProgress(UploadCode::kFinished, kUploadFailedNumber);
      return 0;
    }
    if (outcome.fromJournal && !maybeTwice) dialog->SettledFromJournal(outcome);
    lastSettled = &row;
    dialog->UploadProgress(UploadCode::kAccepted, ++accepted);
  }
  dialog->UploadProgress(UploadCode::kFinished, n);
  return 0;
}

}  // namespace tavrel
