#include "upload/upload_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/date_text.h"
#include "upload/journal_upkeep.h"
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

bool AppendLine(const std::string& path, const std::string& line);

constexpr std::string_view kAcceptedMarker = "\"device\":\"accepted\"";
constexpr std::string_view kKeyMember = "\"key\":\"";
constexpr std::string_view kRowMember = "\"row\":\"";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::size_t kLongestValue = 4000;  // characters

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
  if (outcome.settled && !outcome.journalRow.empty()) line("row", outcome.journalRow);
  return line.End();
}

bool AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome) {
  return AppendLine(path, JournalLine(FormatCompactDateTime(GetNowText()), kind, outcome));
}

std::string AcceptedRecord::RowKey() const {
  std::string text = FactsOf(kind).name;
  for (const std::string* part : {&server, &deviceId, &id}) text.append(1, '\0').append(*part);
  return DocumentDigest(text.append(1, '\0').append(std::to_string(rowid)));
}

std::string AcceptedRecord::Key() const { return DocumentDigest(RowKey() + digest); }

std::string AcceptedLine(const std::string& localTime, const AcceptedRecord& record) {
  LineWriter line;
  line("time", localTime)("kind", FactsOf(record.kind).name)("id", record.id);
  line("rowid", std::to_string(record.rowid))("answer", "0")("device", "accepted");
  return line("digest", record.digest)("row", record.RowKey())("key", record.Key()).End();
}

JournalRowMention MentionedRow(std::string_view line) {
  JournalRowMention mention;
  const std::size_t row = line.find(kRowMember);
  if (row == std::string_view::npos || line.size() < row + kRowMember.size() + kKeySize) {
    return mention;
  }
  mention.accepted = line.find(kAcceptedMarker) != std::string_view::npos;
  if (mention.accepted) {
    const std::size_t key = line.find(kKeyMember);
    if (key == std::string_view::npos || line.size() < key + kKeyMember.size() + kKeySize) {
      return mention;
    }
    mention.key = line.substr(key + kKeyMember.size(), kKeySize);
  }
  mention.row = line.substr(row + kRowMember.size(), kKeySize);
  return mention;
}

AcceptedRecords AcceptedRecords::Load(const JournalFiles& journal, RecordKind kind) {
  AcceptedRecords accepted;
  const std::string kindMember = std::string("\"kind\":\"") + FactsOf(kind).name + "\"";
  for (const std::string* path : {&journal.alsoRead, &journal.file}) {
    UniqueFd fd;
    std::uint64_t size = 0;
    if (path->empty() || OpenRegularFile(*path, {}, &fd, &size) != FileError::kNone) continue;
    ForEachLine(fd.get(), kLongestLine, [&](std::string_view line) {
      if (line.find(kindMember) == std::string_view::npos) return;
      const JournalRowMention mention = MentionedRow(line);
      if (mention.row.empty()) return;
      if (mention.accepted) accepted.m_unsettled[std::string(mention.row)] = std::string(mention.key);
      else accepted.m_unsettled.erase(std::string(mention.row));  // the line of a settled record
    });
  }
  return accepted;
}

bool AcceptedRecords::Append(const std::string& path, const AcceptedRecord& record) {
  m_unsettled[record.RowKey()] = record.Key();
  return AppendLine(path, AcceptedLine(FormatCompactDateTime(GetNowText()), record));
}

namespace {

bool AppendLine(const std::string& path, const std::string& line) {
  const JournalLock lock(path, JournalLock::Wait::kBriefly);
  // An unlocked line could land in a journal being rewritten, and be lost with it.
  if (!lock.held() && !lock.unsupported()) return false;
  // Never waits: a FIFO or device put where the journal belongs is not written to.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                     kPrivateFileMode));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  KeepPrivate(fd.get(), kPrivateFileMode);
  const ssize_t n = ::write(fd.get(), line.data(), line.size());
  return fd.Close() && n == static_cast<ssize_t>(line.size());
}

}  // namespace

}  // namespace tavrel
