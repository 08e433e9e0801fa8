#include "upload/upload_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/date_text.h"
#include "upload/journal_upkeep.h"
#include "service/service_calls.h"
#include "upload/payload_json.h"
#include "upload/record_upload.h"
#include "upload/status_json.h"
#include "util/document_digest.h"
#include "util/file_reader.h"
#include "util/line_reader.h"
#include "util/private_files.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace tavrel {

namespace {

// Members are JSON strings, so that a line stays one line whatever its values hold.
class LineWriter {
 public:
  LineWriter& operator()(const char* name, const std::string& value) {
    m_line.push_back(m_line.empty() ? '{' : ',');
    AppendJsonString(m_line, name);
    m_line.push_back(':');
    AppendJsonString(m_line, value);
    return *this;
  }
  std::string End() { return m_line + "}\n"; }

 private:
  std::string m_line;
};

Status AppendLine(const std::string& path, const std::string& line);

constexpr std::string_view kTimeOpening = "{\"time\":\"";
constexpr std::size_t kTimeSize = 19;  // YYYY-MM-DD HH:MM:SS
constexpr std::string_view kAcceptedMarker = "\"device\":\"accepted\"";
constexpr std::string_view kRunMarker = "\"run\":\"started\"";
constexpr std::string_view kDuplicateMarker = "\"duplicate\":\"possible\"";
constexpr std::string_view kKeyMember = "\"key\":\"";
constexpr std::string_view kRowMember = "\"row\":\"";
constexpr std::string_view kCallMember = "\"call\":\"";
constexpr std::string_view kSendingMember = "\"sending\":\"";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::size_t kLongestValue = 4000;  // characters

// The 32-character key after `member`; empty when the line has none.
std::string_view KeyAfter(std::string_view line, std::string_view member) {
  const std::size_t at = line.find(member);
  if (at == std::string_view::npos || line.size() < at + member.size() + kKeySize) return {};
  return line.substr(at + member.size(), kKeySize);
}

std::string Now() { return FormatCompactDateTime(GetNowText()); }

}  // namespace

std::string JournalLine(const std::string& localTime, RecordKind kind,
                        const UploadOutcome& outcome) {
  const char* device = !outcome.settled ? "unchanged" : IsCheckKind(kind) ? "deleted" : "marked";
  LineWriter line;
  line("time", localTime)("kind", FactsOf(kind).name)("id", outcome.id);
  if (outcome.rowid != 0) line("rowid", std::to_string(outcome.rowid));
  // A server's answer can be megabytes; the journal keeps lines a reader takes whole.
  line("answer", CutToChars(outcome.answer, kLongestValue))("device", device);
  if (!outcome.reason.ok()) line("status", StatusToJson(outcome.reason, kLongestValue));
  if (!outcome.rowKey.empty()) {
    if (outcome.settled) line("row", outcome.rowKey);
    // A request whose fate is unknown stays open: the next run knows the server may have it.
    if (outcome.sent && !outcome.fateUnknown) line("call", outcome.rowKey);
  }
  // Only a record the server took can be there twice.
  if (outcome.maybeTwice && outcome.answer == kAcceptedResult) {
    line("duplicate", "possible");
  }
  return line.End();
}

Status AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome) {
  return AppendLine(path, JournalLine(Now(), kind, outcome));
}

std::string RunStartedLine(const std::string& localTime, RecordKind kind) {
  LineWriter line;
  return line("time", localTime)("kind", FactsOf(kind).name)("run", "started").End();
}

Status AppendRunStarted(const std::string& path, RecordKind kind) {
  return AppendLine(path, RunStartedLine(Now(), kind));
}

std::string AcceptedRecord::RowKey() const {
  std::string text = FactsOf(kind).name;
  for (const std::string* part : {&server, &deviceId, &id}) text.append(1, '\0').append(*part);
  return DocumentDigest(text.append(1, '\0').append(std::to_string(rowid)));
}

std::string AcceptedRecord::Key() const { return DocumentDigest(RowKey() + digest); }

std::string AcceptedLine(const std::string& localTime, const AcceptedRecord& record,
                         bool maybeTwice) {
  LineWriter line;
  line("time", localTime)("kind", FactsOf(record.kind).name)("id", record.id);
  line("rowid", std::to_string(record.rowid))("answer", "0")("device", "accepted");
  line("digest", record.digest)("row", record.RowKey())("key", record.Key());
  if (maybeTwice) line("duplicate", "possible");
  return line.End();
}

std::string SendingLine(const std::string& localTime, const AcceptedRecord& record) {
  LineWriter line;
  line("time", localTime)("kind", FactsOf(record.kind).name)("id", record.id);
  line("rowid", std::to_string(record.rowid))("sending", record.RowKey());
  return line("digest", record.digest).End();
}

JournalRowMention MentionedRow(std::string_view line) {
  JournalRowMention mention;
  if (line.substr(0, kTimeOpening.size()) == kTimeOpening) {
    mention.time = line.substr(kTimeOpening.size(), kTimeSize);
  }
  if (line.find(kRunMarker) != std::string_view::npos) {
    mention.runStarted = true;
    return mention;
  }
  mention.call = KeyAfter(line, kSendingMember);
  if (!mention.call.empty()) {
    mention.sending = true;
    return mention;
  }
  mention.call = KeyAfter(line, kCallMember);
  const std::string_view row = KeyAfter(line, kRowMember);
  if (row.empty()) return mention;
  if (line.find(kAcceptedMarker) != std::string_view::npos) {
    mention.key = KeyAfter(line, kKeyMember);
    if (mention.key.empty()) return mention;
    mention.accepted = true;
    mention.maybeTwice = line.find(kDuplicateMarker) != std::string_view::npos;
  }
  mention.row = row;
  return mention;
}

void UploadHistory::Remember(const JournalRowMention& mention) {
  if (mention.sending) {
    const std::string row(mention.call);
    // A request that went out again before the last one had its answer: that one was cut off.
    if (!m_open.insert(row).second) m_interrupted.insert(row);
    return;
  }
  if (!mention.call.empty()) m_open.erase(std::string(mention.call));
  if (mention.row.empty()) return;
  const std::string row(mention.row);
  // Accepted or settled: whatever was cut off before is the server's now, once.
  m_open.erase(row);
  m_interrupted.erase(row);
  if (mention.accepted) {
    const std::string key(mention.key);
    m_unsettled[row] = key;
    m_accepted[key] = std::string(mention.time);
    if (mention.maybeTwice) m_acceptedTwice.insert(key);
  } else {
    m_unsettled.erase(row);  // the line of a settled record
  }
}

UploadHistory UploadHistory::Load(const JournalFiles& journal, RecordKind kind) {
  UploadHistory history;
  const std::string kindMember = std::string("\"kind\":\"") + FactsOf(kind).name + "\"";
  for (const std::string* path : {&journal.alsoRead, &journal.file}) {
    UniqueFd fd;
    std::uint64_t size = 0;
    if (path->empty() || OpenRegularFile(*path, {}, &fd, &size) != FileError::kNone) continue;
    ForEachLine(fd.get(), kLongestLine, [&](std::string_view line) {
      if (line.find(kindMember) != std::string_view::npos) history.Remember(MentionedRow(line));
    });
  }
  // A request still without an answer at the journal's end is one a run was cut off in.
  history.m_interrupted.insert(history.m_open.begin(), history.m_open.end());
  history.m_open.clear();
  return history;
}

std::optional<std::string> UploadHistory::AcceptedAt(const AcceptedRecord& record) const {
  const auto found = m_accepted.find(record.Key());
  if (found == m_accepted.end()) return std::nullopt;
  return found->second;
}

Status UploadHistory::Append(const std::string& path, const AcceptedRecord& record,
                             bool maybeTwice) {
  const std::string time = Now();
  JournalRowMention mention;
  const std::string row = record.RowKey(), key = record.Key();
  mention.time = time;
  mention.row = row;
  mention.accepted = true;
  mention.key = key;
  mention.maybeTwice = maybeTwice;
  Remember(mention);
  return AppendLine(path, AcceptedLine(time, record, maybeTwice));
}

Status UploadHistory::AppendSending(const std::string& path, const AcceptedRecord& record) {
  return AppendLine(path, SendingLine(Now(), record));
}

void UploadHistory::Settled(const AcceptedRecord& record) {
  const std::string row = record.RowKey();
  m_unsettled.erase(row);
  m_interrupted.erase(row);
}

namespace {

Status AppendLine(const std::string& path, const std::string& line) {
  const auto unwritable = [&path](int error) {
    return Status(StatusCode::kJournalUnwritable).WithPath(path).WithErrno(error != 0 ? error : EIO);
  };
  if (path.empty()) return unwritable(ENOENT);
  const JournalLock lock(path, JournalLock::Wait::kBriefly);
  // An unlocked line could land in a journal being rewritten, and be lost with it.
  if (!lock.held() && !lock.unsupported()) {
    return lock.error() != 0 ? unwritable(lock.error())
                             : Status(StatusCode::kJournalBusy).WithPath(path);
  }
  // Never waits: a FIFO or device put where the journal belongs is not written to.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                     kPrivateFileMode));
  if (!fd) return unwritable(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unwritable(errno);
  if (!S_ISREG(st.st_mode)) return unwritable(EINVAL);
  KeepPrivate(fd.get(), kPrivateFileMode);
  const ssize_t n = ::write(fd.get(), line.data(), line.size());
  if (n < 0) return unwritable(errno);
  // A line cut short by a full disk is one no reader takes: it goes again whole or not at all.
  if (n != static_cast<ssize_t>(line.size())) {
    const int undone = ::ftruncate(fd.get(), st.st_size);
    (void)undone;  // a part line that stays is passed over by every reader
    return unwritable(ENOSPC);
  }
  if (!fd.Close()) return unwritable(errno);
  return {};
}

}  // namespace

}  // namespace tavrel
