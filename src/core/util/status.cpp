/*
 * Translates status codes to stable names and back, and renders and compares Status values. Both
 * directions read one table whose row number equals the code's value, which is proved while
 * compiling; one lookup can therefore index directly while the other scans. The text form starts
 * from the code's name, adds the values that were set and goes down the chain of causes. A value
 * added to Status needs a place in both ToString and operator==, or logs and comparisons miss it.
 */
#include "util/status.h"

#include <array>

namespace tavrel {

namespace {

// A row repeats its code, though its index implies it, so that InOrder has something to check and
// StatusCodeNamed something to return.
struct CodeName {
  StatusCode code;
  const char* name;
};

// In the order of the enum; the names never change once a journal may hold them.
constexpr std::array<CodeName, static_cast<std::size_t>(StatusCode::kLast) + 1> kNames = {{
    {StatusCode::kOk, "ok"},
    {StatusCode::kNoMemory, "no-memory"},
    {StatusCode::kFileMissing, "file-missing"},
    {StatusCode::kFileNotRegular, "file-not-regular"},
    {StatusCode::kFileOutsideDevice, "file-outside-device"},
    {StatusCode::kFileTooLarge, "file-too-large"},
    {StatusCode::kFileUnreadable, "file-unreadable"},
    {StatusCode::kDatabaseUnopenable, "database-unopenable"},
    {StatusCode::kDatabaseReadOnly, "database-read-only"},
    {StatusCode::kDatabaseChangeFailed, "database-change-failed"},
    {StatusCode::kRowNotChanged, "row-not-changed"},
    {StatusCode::kMarkReachedOtherRows, "mark-reached-other-rows"},
    {StatusCode::kNoChangeToCommit, "no-change-to-commit"},
    {StatusCode::kRecordNotWaiting, "record-not-waiting"},
    {StatusCode::kRecordUnreadable, "record-unreadable"},
    {StatusCode::kPhotoUnreadable, "photo-unreadable"},
    {StatusCode::kPhotoChanged, "photo-changed"},
    {StatusCode::kDeviceIdentityUnreadable, "device-identity-unreadable"},
    {StatusCode::kLockFolderUnmakeable, "lock-folder-unmakeable"},
    {StatusCode::kLockFolderNotOwn, "lock-folder-not-own"},
    {StatusCode::kLockUnmakeable, "lock-unmakeable"},
    {StatusCode::kLockUntakeable, "lock-untakeable"},
    {StatusCode::kLockHeldElsewhere, "lock-held-elsewhere"},
    {StatusCode::kNoServerAddress, "no-server-address"},
    {StatusCode::kAddressUnresolved, "address-unresolved"},
    {StatusCode::kConnectionRefused, "connection-refused"},
    {StatusCode::kNoConnection, "no-connection"},
    {StatusCode::kConnectTimedOut, "connect-timed-out"},
    {StatusCode::kSendTimedOut, "send-timed-out"},
    {StatusCode::kSendClosed, "send-closed"},
    {StatusCode::kSendFailed, "send-failed"},
    {StatusCode::kAnswerTimedOut, "answer-timed-out"},
    {StatusCode::kAnswerClosed, "answer-closed"},
    {StatusCode::kAnswerFailed, "answer-failed"},
    {StatusCode::kStopped, "stopped"},
    {StatusCode::kBadSoapAction, "bad-soap-action"},
    {StatusCode::kAnswerHeadTooLong, "answer-head-too-long"},
    {StatusCode::kAnswerBodyTooLong, "answer-body-too-long"},
    {StatusCode::kBadStatusLine, "bad-status-line"},
    {StatusCode::kBadChunk, "bad-chunk"},
    {StatusCode::kBadTrailer, "bad-trailer"},
    {StatusCode::kBadContentLength, "bad-content-length"},
    {StatusCode::kConflictingContentLength, "conflicting-content-length"},
    {StatusCode::kEndedInBody, "ended-in-body"},
    {StatusCode::kEndedBeforeAnswer, "ended-before-answer"},
    {StatusCode::kEmptyAnswer, "empty-answer"},
    {StatusCode::kTooManyRedirects, "too-many-redirects"},
    {StatusCode::kRedirectWithoutLocation, "redirect-without-location"},
    {StatusCode::kRedirectToOtherHost, "redirect-to-other-host"},
    {StatusCode::kHttpStatus, "http-status"},
    {StatusCode::kNotSoapAnswer, "not-soap-answer"},
    {StatusCode::kNetworkStartupFailed, "network-startup-failed"},
    {StatusCode::kDownloadEmpty, "download-empty"},
    {StatusCode::kDownloadShort, "download-short"},
    {StatusCode::kDownloadTooLarge, "download-too-large"},
    {StatusCode::kDownloadStalled, "download-stalled"},
    {StatusCode::kDownloadWriteFailed, "download-write-failed"},
    {StatusCode::kDownloadFailed, "download-failed"},
    {StatusCode::kNotADatabase, "not-a-database"},
    {StatusCode::kDeviceFull, "device-full"},
    {StatusCode::kDeviceFolderGone, "device-folder-gone"},
    {StatusCode::kDeviceWriteFailed, "device-write-failed"},
    {StatusCode::kNotSentDatabaseUnwritable, "not-sent-database-unwritable"},
    {StatusCode::kNotSentIdentityUnreadable, "not-sent-identity-unreadable"},
    {StatusCode::kNotSentNoMemory, "not-sent-no-memory"},
    {StatusCode::kNotSentMarkUnwritable, "not-sent-mark-unwritable"},
    {StatusCode::kNotSentRecordUnreadable, "not-sent-record-unreadable"},
    {StatusCode::kNotSentMarkRefused, "not-sent-mark-refused"},
    {StatusCode::kNotSentPhotoUnreadable, "not-sent-photo-unreadable"},
    {StatusCode::kCallIncomplete, "call-incomplete"},
    {StatusCode::kServerRefusedEmpty, "server-refused-empty"},
    {StatusCode::kServerRefused, "server-refused"},
    {StatusCode::kSentNotMarked, "sent-not-marked"},
    {StatusCode::kSentNotDeleted, "sent-not-deleted"},
    {StatusCode::kAnotherUpload, "another-upload"},
    {StatusCode::kUploadLockUnconfirmed, "upload-lock-unconfirmed"},
    {StatusCode::kStoppedNothingSent, "stopped-nothing-sent"},
    {StatusCode::kStoppedAfterMarked, "stopped-after-marked"},
    {StatusCode::kStoppedAfterDeleted, "stopped-after-deleted"},
    {StatusCode::kDatabaseHeldByUpload, "database-held-by-upload"},
    {StatusCode::kJournalUnwritable, "journal-unwritable"},
    {StatusCode::kJournalBusy, "journal-busy"},
    {StatusCode::kDeviceIdentityMissing, "device-identity-missing"},
}};

// Compares each row's code with its index. Were a code added after kNoMemory without a row, index
// 2 would hold kFileMissing, by then 3, and the check would fail. A new last code that kLast names
// but no row covers fails too: the array's spare element is zero-filled, so its code is kOk at a
// higher index. A code placed after the one kLast names is not caught.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (static_cast<std::size_t>(kNames[i].code) != i) return false;
  }
  return true;
}
static_assert(InOrder());

}  // namespace

// Indexes the table directly, which InOrder makes valid. A value past kLast gives "unknown"
// instead of a read beyond the table; no row has that name, so StatusCodeNamed does not turn it
// back into a code.
const char* StatusCodeName(StatusCode code) {
  const auto i = static_cast<std::size_t>(code);
  return i < kNames.size() ? kNames[i].name : "unknown";
}

// Needs an exact match, case included. "ok" is a known name and gives kOk, so a caller must test
// the optional itself to notice an unknown name.
std::optional<StatusCode> StatusCodeNamed(std::string_view name) {
  for (const CodeName& entry : kNames) {
    if (name == entry.name) return entry.code;
  }
  return std::nullopt;
}

// For example, kNotSentRecordUnreadable caused by kRecordUnreadable with SQLite code 11 gives
// "not-sent-record-unreadable (record-unreadable sqlite=11)". Values go in unquoted, so a path
// with blanks cannot be reliably split off again.
std::string Status::ToString() const {
  std::string text = StatusCodeName(m_code);
  const auto add = [&text](const char* key, const std::string& value) {
    text += std::string(" ") + key + "=" + value;
  };
  if (!m_path.empty()) add("path", m_path);
  // A number at 0 counts as unset: a limit of 0 leaves no trace in the text.
  if (m_sqlite != 0) add("sqlite", std::to_string(m_sqlite));
  if (m_http != 0) add("http", std::to_string(m_http));
  if (!m_answer.empty()) add("answer", m_answer);
  if (m_errno != 0) add("errno", std::to_string(m_errno));
  if (m_number != 0) add("number", std::to_string(m_number));
  if (m_limit != 0) add("limit", std::to_string(m_limit));
  if (!m_host.empty()) add("host", m_host);
  if (!m_record.empty()) add("record", m_record);
  // Unset is -1 here, so a kind of 0 is printed.
  if (m_kind >= 0) add("kind", std::to_string(m_kind));
  // The recursion ends because Because moves a finished Status into a new const one, so no chain
  // leads back to itself.
  if (m_cause) text += " (" + m_cause->ToString() + ")";
  return text;
}

// Causes are compared by value down the chain, not by pointer, so two failures built separately
// with the same contents are equal.
bool Status::operator==(const Status& other) const {
  const bool sameCause = (!m_cause && !other.m_cause) ||
                         (m_cause && other.m_cause && *m_cause == *other.m_cause);
  return m_code == other.m_code && m_sqlite == other.m_sqlite && m_http == other.m_http &&
         m_errno == other.m_errno && m_kind == other.m_kind && m_number == other.m_number &&
         m_limit == other.m_limit && m_path == other.m_path && m_answer == other.m_answer &&
         m_host == other.m_host && m_record == other.m_record && sameCause;
}

}  // namespace tavrel
