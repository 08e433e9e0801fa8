#include "upload/upload_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/date_text.h"
#include "config/settings.h"
#include "upload/payload_json.h"
#include "util/unique_fd.h"

namespace tavrel {

std::string UploadJournalPath() { return GetSettingsDir() + "upload-journal.jsonl"; }

std::string JournalLine(const std::string& localTime, RecordKind kind,
                        const UploadOutcome& outcome) {
  const char* device = !outcome.settled ? "unchanged" : IsCheckKind(kind) ? "deleted" : "marked";
  std::string line = "{";
  auto member = [&line](const char* name, const std::string& value) {
    if (line.size() > 1) line.push_back(',');
    AppendJsonString(line, name);
    line.push_back(':');
    AppendJsonString(line, value);
  };
  member("time", localTime);
  member("kind", FactsOf(kind).name);
  member("id", outcome.id);
  member("answer", outcome.answer);
  member("device", device);
  member("reason", outcome.reason);
  return line + "}\n";
}

bool AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome) {
  const std::string line = JournalLine(FormatCompactDateTime(GetNowText()), kind, outcome);
  // Never waits: a FIFO or device put where the journal belongs is not written to.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const ssize_t n = ::write(fd.get(), line.data(), line.size());
  return fd.Close() && n == static_cast<ssize_t>(line.size());
}

}  // namespace tavrel
