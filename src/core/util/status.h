// The outcome of an operation inside the core: success, or a code saying what failed with the
// values a message needs (a path, an SQLite code, an HTTP status, a server's answer, an errno)
// and, where one failure caused another, the cause. No words: the front ends turn a Status
// into a sentence in the user's language. Cheap to copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// Append only where a journal may hold a code: its name (StatusCodeName) is what is stored.
enum class StatusCode : std::uint16_t {
  kOk = 0,
  kNoMemory,

  // Files (path)
  kFileMissing,
  kFileNotRegular,
  kFileOutsideDevice,
  kFileTooLarge,
  kFileUnreadable,

  // The device's databases
  kDatabaseUnopenable,     // path
  kDatabaseReadOnly,       // path
  kDatabaseChangeFailed,   // sqlite
  kRowNotChanged,
  kMarkReachedOtherRows,   // number: rows changed
  kNoChangeToCommit,
  kRecordNotWaiting,
  kRecordUnreadable,       // sqlite
  kPhotoUnreadable,        // path
  kPhotoChanged,           // path
  kDeviceIdentityUnreadable,  // sqlite, or a cause

  // The upload lock (path, sysErrno)
  kLockFolderUnmakeable,
  kLockFolderNotOwn,       // path
  kLockUnmakeable,
  kLockUntakeable,
  kLockHeldElsewhere,      // path: the database

  // Reaching the service
  kNoServerAddress,        // host: the server text as set
  kAddressUnresolved,      // host
  kConnectionRefused,      // host
  kNoConnection,           // host
  kConnectTimedOut,        // host, number: milliseconds
  kSendTimedOut,
  kSendClosed,
  kSendFailed,
  kAnswerTimedOut,
  kAnswerClosed,
  kAnswerFailed,
  kStopped,
  kBadSoapAction,
  kAnswerHeadTooLong,
  kAnswerBodyTooLong,
  kBadStatusLine,
  kBadChunk,
  kBadTrailer,
  kBadContentLength,
  kConflictingContentLength,
  kEndedInBody,
  kEndedBeforeAnswer,
  kEmptyAnswer,            // HTTP 200 without a body
  kTooManyRedirects,
  kRedirectWithoutLocation,
  kRedirectToOtherHost,    // host
  kHttpStatus,             // http; answer: the fault's text when there was one
  kNotSoapAnswer,
  kNetworkStartupFailed,

  // Fetching a file
  kDownloadEmpty,
  kDownloadShort,
  kDownloadTooLarge,       // number: the most bytes taken
  kDownloadStalled,        // number: seconds without a byte
  kDownloadWriteFailed,    // sysErrno
  kDownloadFailed,         // answer: the transfer library's code name
  kNotADatabase,
  kDeviceFull,             // number: bytes needed, limit: bytes free
  kDeviceFolderGone,       // path
  kDeviceWriteFailed,      // path, sysErrno

  // What became of one record of an upload run (the cause says why, where there is one)
  kNotSentDatabaseUnwritable,
  kNotSentIdentityUnreadable,
  kNotSentNoMemory,
  kNotSentMarkUnwritable,
  kNotSentRecordUnreadable,
  kNotSentMarkRefused,
  kNotSentPhotoUnreadable,
  kCallIncomplete,
  kServerRefusedEmpty,
  kServerRefused,          // answer
  kSentNotMarked,
  kSentNotDeleted,
  kAnotherUpload,          // kind
  kUploadLockUnconfirmed,
  kStoppedNothingSent,
  kStoppedAfterMarked,     // record
  kStoppedAfterDeleted,    // record
  kDatabaseHeldByUpload,
  kJournalUnwritable,      // path, sysErrno
  kJournalBusy,            // path
  kDeviceIdentityMissing,

  kLast = kDeviceIdentityMissing,
};

// The code's stable name, as the journal stores it: "call-incomplete".
const char* StatusCodeName(StatusCode code);
// The code of a stored name; nullopt for a name this version does not know.
std::optional<StatusCode> StatusCodeNamed(std::string_view name);

class Status {
 public:
  Status() = default;  // success
  explicit Status(StatusCode code) : m_code(code) {}

  bool ok() const { return m_code == StatusCode::kOk; }
  StatusCode code() const { return m_code; }

  // The values, set as a failure is made: Status(StatusCode::kX).WithPath(p).
  Status&& WithPath(std::string path) && { m_path = std::move(path); return std::move(*this); }
  Status&& WithSqlite(int code) && { m_sqlite = code; return std::move(*this); }
  Status&& WithHttp(int status) && { m_http = status; return std::move(*this); }
  Status&& WithAnswer(std::string answer) && { m_answer = std::move(answer); return std::move(*this); }
  Status&& WithErrno(int error) && { m_errno = error; return std::move(*this); }
  Status&& WithNumber(std::int64_t n) && { m_number = n; return std::move(*this); }
  Status&& WithLimit(std::int64_t n) && { m_limit = n; return std::move(*this); }
  Status&& WithHost(std::string host) && { m_host = std::move(host); return std::move(*this); }
  Status&& WithRecord(std::string id) && { m_record = std::move(id); return std::move(*this); }
  Status&& WithKind(int kind) && { m_kind = kind; return std::move(*this); }
  Status&& Because(Status cause) && {
    if (!cause.ok()) m_cause = std::make_shared<const Status>(std::move(cause));
    return std::move(*this);
  }

  const std::string& path() const { return m_path; }
  int sqlite() const { return m_sqlite; }          // 0: none
  int http() const { return m_http; }              // 0: none
  const std::string& answer() const { return m_answer; }
  int sysErrno() const { return m_errno; }         // 0: none
  std::int64_t number() const { return m_number; }
  std::int64_t limit() const { return m_limit; }
  const std::string& host() const { return m_host; }
  const std::string& record() const { return m_record; }
  int kind() const { return m_kind; }              // -1: none
  const Status* cause() const { return m_cause.get(); }

  // The code's name with its values, for logs and tests ("ok" for success); never for people.
  std::string ToString() const;

  bool operator==(const Status& other) const;

 private:
  StatusCode m_code = StatusCode::kOk;
  int m_sqlite = 0;
  int m_http = 0;
  int m_errno = 0;
  int m_kind = -1;
  std::int64_t m_number = 0;
  std::int64_t m_limit = 0;
  std::string m_path, m_answer, m_host, m_record;
  std::shared_ptr<const Status> m_cause;
};

}  // namespace tavrel
