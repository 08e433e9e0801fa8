#include "upload/upload_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/date_text.h"
#include "config/settings.h"
#include "upload/payload_json.h"
#include "upload/record_upload.h"
#include "util/document_digest.h"
#include "util/file_reader.h"
#include "util/unique_fd.h"

namespace tavrel {

std::string UploadJournalPath() { return GetSettingsDir() + "upload-journal.jsonl"; }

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
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

}  // namespace

std::string JournalLine(const std::string& localTime, RecordKind kind,
                        const UploadOutcome& outcome) {
  const char* device = !outcome.settled ? "unchanged" : IsCheckKind(kind) ? "deleted" : "marked";
  LineWriter line;
  line("time", localTime)("kind", FactsOf(kind).name)("id", outcome.id);
  if (outcome.rowid != 0) line("rowid", std::to_string(outcome.rowid));
  line("answer", outcome.answer)("device", device)("reason", outcome.reason);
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

AcceptedRecords AcceptedRecords::Load(const std::string& path, RecordKind kind) {
  AcceptedRecords accepted;
  UniqueFd fd;
  std::uint64_t size = 0;
  if (OpenRegularFile(path, {}, &fd, &size) != FileError::kNone) return accepted;
  const std::string kindMember = std::string("\"kind\":\"") + FactsOf(kind).name + "\"";
  std::string buffer;
  std::size_t searched = 0;  // no line feed before this in `buffer`
  bool overlong = false;     // inside a line too long to be one of ours: skipped
  for (;;) {
    const std::size_t at = buffer.size();
    buffer.resize(at + kReadBlock);
    const long long n = ReadFully(fd.get(), buffer.data() + at, kReadBlock);
    buffer.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', searched)) != std::string::npos;) {
      if (!overlong) accepted.Read(std::string_view(buffer).substr(start, end - start), kindMember);
      overlong = false;
      start = searched = end + 1;
    }
    buffer.erase(0, start);
    searched = buffer.size();
    if (buffer.size() > kLongestLine) {
      buffer.clear();
      searched = 0;
      overlong = true;
    }
    if (n < static_cast<long long>(kReadBlock)) break;
  }
  return accepted;
}

void AcceptedRecords::Read(std::string_view line, std::string_view kindMember) {
  const std::size_t row = line.find(kRowMember);
  if (row == std::string_view::npos || line.size() < row + kRowMember.size() + kKeySize ||
      line.find(kindMember) == std::string_view::npos) {
    return;
  }
  const std::string rowKey(line.substr(row + kRowMember.size(), kKeySize));
  if (line.find(kAcceptedMarker) == std::string_view::npos) {
    m_unsettled.erase(rowKey);  // the line of a settled record
    return;
  }
  const std::size_t key = line.find(kKeyMember);
  if (key == std::string_view::npos || line.size() < key + kKeyMember.size() + kKeySize) return;
  m_unsettled[rowKey] = std::string(line.substr(key + kKeyMember.size(), kKeySize));
}

bool AcceptedRecords::Append(const std::string& path, const AcceptedRecord& record) {
  m_unsettled[record.RowKey()] = record.Key();
  return AppendLine(path, AcceptedLine(FormatCompactDateTime(GetNowText()), record));
}

namespace {

bool AppendLine(const std::string& path, const std::string& line) {
  // Never waits: a FIFO or device put where the journal belongs is not written to.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const ssize_t n = ::write(fd.get(), line.data(), line.size());
  return fd.Close() && n == static_cast<ssize_t>(line.size());
}

}  // namespace

}  // namespace tavrel
