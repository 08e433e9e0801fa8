// What the query and upload jobs need of their upload dialog. The dialog hands a job what it
// needs when it starts it (the device, the kind, the listed rows): its working controls are
// disabled while the job runs, so none of that can change. The job then only reports.
//
// Every method is called on the job's worker thread. It may apply the report there (the command
// line, through PlainUploadList, and the tests) or post it to the dialog's thread and return at
// once (the GUI dialog); either way reports are applied in the order they were made. A port that
// posts copies what a report holds: the job never waits on the dialog.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "devicedb/record_kind.h"

namespace tavrel {

struct UploadOutcome;

// Codes of the query job's reports.
enum class QueryCode : int {
  kStarted = 1,
  kDone = 0,
  kOpenFailed = -1,
  kNoMemory = -2,
};

// Codes of the upload job's reports, with their numbers.
enum class UploadCode : int {
  kStarted = 1,    // number 0
  kNothing = 2,    // number 0: the list was empty
  kAccepted = 3,   // number k: records accepted and settled so far
  kFinished = 0,   // number n when all n were accepted, -9 at the first that was not
};
inline constexpr int kUploadFailedNumber = -9;

using ListRow = std::vector<std::string>;  // column 0 is the record id

// The records a list holds, top to bottom: each row's id with where it sits (`rowids` in the
// same order as `rows`).
inline std::vector<RecordRow> ListedRecords(const std::deque<ListRow>& rows,
                                            const std::deque<std::int64_t>& rowids) {
  std::vector<RecordRow> records;
  records.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    records.push_back({rows[i].empty() ? std::string() : rows[i][0],
                       i < rowids.size() ? rowids[i] : 0});
  }
  return records;
}

class UploadJobPort {
 public:
  virtual ~UploadJobPort() = default;

  virtual void QueryProgress(QueryCode code) = 0;
  // Empties the record list.
  virtual void ClearList() = 0;
  // Puts `rows` on top of the list one after another, each above all rows before it: rows
  // listed A, B, C show as C, B, A. Rows come in batches; `rowids[i]` is where `rows[i]` sits
  // in its table, which an upload of the list needs.
  virtual void InsertRowsOnTop(std::vector<ListRow> rows, std::vector<std::int64_t> rowids) = 0;
  // The number of records listed, once the listing has succeeded.
  virtual void SetCount(int count) = 0;

  virtual void UploadProgress(UploadCode code, int number) = 0;
  // The record the run stopped at and why; reported just before (kFinished, -9).
  virtual void UploadStopped(const UploadOutcome& outcome) { (void)outcome; }
  // A record the server had accepted before (its document the same) was marked now, without
  // being sent again: an earlier run was ended before its mark, or, `settledBefore`, the device's
  // database came back from a copy; reported just before its (kAccepted, k).
  virtual void SettledFromJournal(const UploadOutcome& outcome) { (void)outcome; }
  // A record was sent again after a run was cut off while an earlier request of it was on its
  // way, and the server accepted it: the server may hold it twice. Reported just before its
  // (kAccepted, k), or before (kFinished, -9) when it was accepted but not marked.
  virtual void MaybeSentTwice(const UploadOutcome& outcome) { (void)outcome; }
  // Another run of ours holds the database while a record of its kind `other` (when known) is
  // on its way; this run waits its turn. Reported once per record, after a second of waiting.
  virtual void WaitingForOtherUpload(std::optional<RecordKind> other) { (void)other; }
  // The upload journal at `path` could not be written (reported once per run).
  virtual void JournalUnwritable(const std::string& path) { (void)path; }
};

}  // namespace tavrel
