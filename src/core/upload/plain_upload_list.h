// The upload dialog on plain data: the record list, the count and every report kept in
// order. The command line runs the jobs on it; the tests read it. Not thread-safe: run the
// jobs on one thread, one at a time.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "upload/record_upload.h"
#include "upload/upload_port.h"

namespace tavrel {

class PlainUploadList : public UploadJobPort {
 public:
  void QueryProgress(QueryCode code) override;
  void ClearList() override;
  void InsertRowsOnTop(std::vector<ListRow> rows, std::vector<std::int64_t> rowids) override;
  void SetCount(int count) override;
  void UploadProgress(UploadCode code, int number) override;
  void UploadStopped(const UploadOutcome& outcome) override;
  void SettledFromJournal(const UploadOutcome& outcome) override;
  void MaybeSentTwice(const UploadOutcome& outcome) override;
  void WaitingForOtherUpload(std::optional<RecordKind> other) override;
  void JournalUnwritable(const std::string& path) override;

  // The list from top to bottom, and its records (id and place) in that order.
  const std::deque<ListRow>& rows() const { return m_rows; }
  std::vector<RecordRow> Records() const;
  // The count of the last listing; nullopt when it failed or none succeeded yet.
  std::optional<int> count() const { return m_count; }

  // Every report so far: "Q<code>" and "U<code>,<number>".
  const std::vector<std::string>& reports() const { return m_reports; }
  QueryCode lastQuery() const { return m_lastQuery; }
  // The final (kFinished or kNothing) report of the last upload run.
  UploadCode uploadEnd() const { return m_uploadEnd; }
  int uploadNumber() const { return m_uploadNumber; }
  // The records of the last upload run accepted and settled so far.
  int settledCount() const { return m_settled; }
  const std::optional<UploadOutcome>& stoppedAt() const { return m_stoppedAt; }
  // The records of the last run settled from the journal without being sent.
  const std::vector<UploadOutcome>& settledFromJournal() const { return m_fromJournal; }
  // The records sent again after a run was cut off with them on their way.
  const std::vector<UploadOutcome>& maybeSentTwice() const { return m_maybeTwice; }
  // Each wait for another upload of the same database, by the kind it uploads.
  const std::vector<std::optional<RecordKind>>& waitedFor() const { return m_waitedFor; }
  const std::string& unwritableJournal() const { return m_unwritableJournal; }

 private:
  std::deque<ListRow> m_rows;
  std::deque<std::int64_t> m_rowids;
  std::optional<int> m_count;
  std::vector<std::string> m_reports;
  QueryCode m_lastQuery = QueryCode::kStarted;
  UploadCode m_uploadEnd = UploadCode::kStarted;
  int m_uploadNumber = 0;
  int m_settled = 0;
  std::optional<UploadOutcome> m_stoppedAt;
  std::vector<UploadOutcome> m_fromJournal;
  std::vector<UploadOutcome> m_maybeTwice;
  std::vector<std::optional<RecordKind>> m_waitedFor;
  std::string m_unwritableJournal;
};

}  // namespace tavrel
