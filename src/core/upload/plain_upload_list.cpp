/*
 * Keeps what the listing and upload jobs report as plain members. Rows and rowids sit in two
 * parallel deques, filled and cleared together because Records() combines them. An upload's start
 * report clears the stop, journal and settled state of the run before, while reports, possible
 * doubles and waits pile up across runs.
 */
#include "upload/plain_upload_list.h"

namespace tavrel {

void PlainUploadList::QueryProgress(QueryCode code) {
  m_reports.push_back("Q" + std::to_string(static_cast<int>(code)));
  m_lastQuery = code;
  // A listing calls SetCount before it reports kDone, so kDone must leave the count alone; failure
  // codes drop it.
  if (code != QueryCode::kStarted && code != QueryCode::kDone) m_count.reset();
}

void PlainUploadList::ClearList() {
  m_rows.clear();
  m_rowids.clear();
}

void PlainUploadList::InsertRowsOnTop(std::vector<ListRow> rows, std::vector<std::int64_t> rowids) {
  // Each row is pushed to the front, so a batch 1, 2, 3 lists as 3, 2, 1; the rowids take the same
  // path to stay aligned.
  for (ListRow& row : rows) m_rows.push_front(std::move(row));
  for (std::int64_t rowid : rowids) m_rowids.push_front(rowid);
}

void PlainUploadList::SetCount(int count) { m_count = count; }

void PlainUploadList::UploadProgress(UploadCode code, int number) {
  m_reports.push_back("U" + std::to_string(static_cast<int>(code)) + "," + std::to_string(number));
  if (code == UploadCode::kStarted) {
    m_stoppedAt.reset();
    m_fromJournal.clear();
    m_settled = 0;
  }
  if (code == UploadCode::kAccepted) m_settled = number;
  if (code == UploadCode::kFinished || code == UploadCode::kNothing) {
    m_uploadEnd = code;
    m_uploadNumber = number;
  }
}

void PlainUploadList::UploadStopped(const UploadOutcome& outcome) { m_stoppedAt = outcome; }

void PlainUploadList::SettledFromJournal(const UploadOutcome& outcome) {
  m_fromJournal.push_back(outcome);
}

void PlainUploadList::MaybeSentTwice(const UploadOutcome& outcome) { m_maybeTwice.push_back(outcome); }

void PlainUploadList::WaitingForOtherUpload(std::optional<RecordKind> other) {
  m_waitedFor.push_back(other);
}

void PlainUploadList::JournalUnwritable(const std::string& path) { m_unwritableJournal = path; }

std::vector<RecordRow> PlainUploadList::Records() const { return ListedRecords(m_rows, m_rowids); }

}  // namespace tavrel
