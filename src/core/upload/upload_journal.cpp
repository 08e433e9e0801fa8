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

}  // namespace

std::string JournalLine(const std::string& localTime, RecordKind kind,
                        const UploadOutcome& outcome) {
  const char* device = !outcome.settled ? "unchanged" : IsCheckKind(kind) ? "deleted" : "marked";
  LineWriter line;
  line("time", localTime)("kind", FactsOf(kind).name)("id", outcome.id);
  if (outcome.rowid != 0) line("rowid", std::to_string(outcome.rowid));
  return line("answer", outcome.answer)("device", device)("reason", outcome.reason).End();
}

bool AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome) {
  return AppendLine(path, JournalLine(FormatCompactDateTime(GetNowText()), kind, outcome));
}

std::string AcceptedRecord::RowKey() const {
  std::string text = FactsOf(kind).name;
  for (const std::string* part : {&deviceId, &id}) text.append(1, '\0').append(*part);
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
  std::string pending;
  std::string block(1 << 20, '\0');
  for (;;) {
    const long long n = ReadFully(fd.get(), block.data(), block.size());
    if (n <= 0) break;
    pending.append(block.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line(pending.data() + start, end - start);
      const std::size_t key = line.find(kKeyMember);
      const std::size_t row = line.find(kRowMember);
      if (key == std::string_view::npos || row == std::string_view::npos ||
          line.find(kAcceptedMarker) == std::string_view::npos ||
          line.find(kindMember) == std::string_view::npos ||
          line.size() < key + kKeyMember.size() + kKeySize ||
          line.size() < row + kRowMember.size() + kKeySize) {
        continue;
      }
      accepted.m_keys.emplace(line.substr(key + kKeyMember.size(), kKeySize));
      accepted.m_rows.emplace(line.substr(row + kRowMember.size(), kKeySize));
    }
    pending.erase(0, start);
    if (static_cast<std::size_t>(n) < block.size()) break;
  }
  return accepted;
}

bool AcceptedRecords::Append(const std::string& path, const AcceptedRecord& record) {
  m_keys.insert(record.Key());
  m_rows.insert(record.RowKey());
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
