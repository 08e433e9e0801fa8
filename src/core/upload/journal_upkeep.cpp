#include "upload/journal_upkeep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "upload/upload_journal.h"
#include "util/file_reader.h"
#include "util/line_reader.h"
#include "util/private_files.h"

namespace tavrel {

namespace {

constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::string_view kTimeMember = "\"time\":\"";
constexpr std::string_view kAcceptedMarker = "\"device\":\"accepted\"";
constexpr std::size_t kDaySize = 10;  // YYYY-MM-DD
constexpr const char* kTemporaryPrefix = ".upload-journal.";
// A writer waits this long for a rewrite of a large journal, then reports it unwritable.
constexpr auto kWriterWait = std::chrono::seconds(10);
constexpr auto kWriterPoll = std::chrono::milliseconds(20);

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// "YYYY-MM-DD" of the line's time; empty when it has none.
std::string_view DayOf(std::string_view line) {
  const std::size_t at = line.find(kTimeMember);
  if (at == std::string_view::npos || line.size() < at + kTimeMember.size() + kDaySize) return {};
  const std::string_view day = line.substr(at + kTimeMember.size(), kDaySize);
  for (std::size_t i = 0; i < day.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? day[i] != '-' : day[i] < '0' || day[i] > '9') return {};
  }
  return day;
}

UniqueFd OpenJournal(const std::string& path) {
  UniqueFd fd;
  std::uint64_t size = 0;
  if (OpenRegularFile(path, {}, &fd, &size) != FileError::kNone) return {};
  return fd;
}

bool IsOwnRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool IsUsableFolder(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Whether the first line near the start that a rewrite could drop (dated, not an accepted
// record's) is older than `firstKeptDay`. Only the first block is read: the question comes
// at every run, and an old accepted record waiting at the start must not make each run rewrite.
bool OldLineNearStart(int fd, const std::string& firstKeptDay) {
  std::string block(kBlock, '\0');
  const long long n = ReadFully(fd, block.data(), block.size());
  if (n <= 0) return false;
  block.resize(static_cast<std::size_t>(n));
  for (std::size_t start = 0; start < block.size();) {
    std::size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    const std::string_view line = std::string_view(block).substr(start, end - start);
    const std::string_view day = DayOf(line);
    if (!day.empty() && line.find(kAcceptedMarker) == std::string_view::npos &&
        !MentionedRow(line).sending) {
      return day < firstKeptDay;
    }
    start = end + 1;
  }
  return false;
}

// The lines (by number) that must outlive their age: accepted records no later line settles, and
// requests a run was cut off in (their rows may wait still). False when the journal could not be
// read to its end.
bool FindUnsettledLines(int fd, std::unordered_set<std::size_t>* lines) {
  std::unordered_map<std::string, std::size_t> unsettled;  // row → its accepted line
  std::unordered_map<std::string, std::size_t> open;       // row → its last "sending" line
  std::unordered_map<std::string, std::size_t> cut;        // row → a "sending" line cut off
  std::size_t number = 0;
  const bool read = ForEachLine(fd, kLongestLine, [&](std::string_view line) {
    const JournalRowMention mention = MentionedRow(line);
    if (mention.sending) {
      const std::string row(mention.call);
      if (const auto earlier = open.find(row); earlier != open.end()) {
        cut.try_emplace(row, earlier->second);
      }
      open[row] = number;
    } else if (!mention.call.empty()) {
      open.erase(std::string(mention.call));
    }
    if (!mention.row.empty()) {
      const std::string row(mention.row);
      open.erase(row);
      cut.erase(row);
      if (mention.accepted) unsettled[row] = number;
      else unsettled.erase(row);
    }
    ++number;
  });
  for (const auto* kept : {&unsettled, &open, &cut}) {
    for (const auto& [row, line] : *kept) lines->insert(line);
  }
  return read;
}

bool CopyTo(int from, int to) {
  std::vector<char> block(kBlock);
  for (;;) {
    const long long n = ReadFully(from, block.data(), block.size());
    if (n < 0) return false;
    const std::string_view read(block.data(), static_cast<std::size_t>(n));
    if (!WriteFully(to, read)) return false;
    if (read.size() < block.size()) return true;
  }
}

// A new file beside the journal for the user alone, removed again unless renamed.
class NewFile {
 public:
  explicit NewFile(const std::string& folder) : m_path(folder + kTemporaryPrefix + "XXXXXX") {
    m_fd.Reset(::mkostemp(m_path.data(), O_CLOEXEC));
    if (m_fd) KeepPrivate(m_fd.get(), kPrivateFileMode);
  }
  ~NewFile() {
    if (!m_renamed) ::unlink(m_path.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return m_fd.get(); }
  bool valid() const { return m_fd.valid(); }
  // Durable and renamed to `path`.
  bool RenameTo(const std::string& path) {
    if (::fsync(m_fd.get()) != 0 || !m_fd.Close()) return false;
    if (::rename(m_path.c_str(), path.c_str()) != 0) return false;
    m_renamed = true;
    const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return true;
  }

 private:
  std::string m_path;
  UniqueFd m_fd;
  bool m_renamed = false;
};

// What a rewrite killed halfway left beside the journal. Only under the lock: no rewrite is
// running then.
void RemoveLeftTemporaries(const std::string& folder) {
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const std::string_view prefix(kTemporaryPrefix);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) == prefix) ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

}  // namespace

JournalLock::JournalLock(const std::string& journalPath, Wait wait) {
  const std::string path = journalPath + ".lock";
  // Read-only will do for flock, and a umask that took the owner's write bit cannot lock us out.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                     kPrivateFileMode));
  if (!fd && errno == EACCES && IsOwnRegularFile(path) && ::chmod(path.c_str(), kPrivateFileMode) == 0) {
    fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  }
  if (!fd) {
    m_error = errno;
    return;
  }
  KeepPrivate(fd.get(), kPrivateFileMode);
  const auto until = std::chrono::steady_clock::now() + kWriterWait;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      m_fd = std::move(fd);
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      m_unsupported = errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
      if (!m_unsupported) m_error = errno;
      return;
    }
    if (wait == Wait::kNot || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(kWriterPoll);
  }
}

bool MergeEarlierJournal(const std::string& earlier, const std::string& path) {
  if (!IsOwnRegularFile(earlier) || !IsUsableFolder(FolderOf(earlier))) return false;
  // A run that still writes there (with --config on that file, or one that fell back) holds it.
  const JournalLock writers(earlier, JournalLock::Wait::kNot);
  if (!writers.held() && !writers.unsupported()) return false;
  struct stat st {};
  const bool absent = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  if (absent && ::rename(earlier.c_str(), path.c_str()) == 0) {
    if (const UniqueFd moved = OpenJournal(path)) KeepPrivate(moved.get(), kPrivateFileMode);
    return true;
  }
  if (absent && errno != EXDEV) return false;
  const UniqueFd from = OpenJournal(earlier);
  const UniqueFd current = absent ? UniqueFd() : OpenJournal(path);
  if (!from || (!absent && !current)) return false;  // never written over unread
  struct stat copied {};
  NewFile merged(FolderOf(path));
  if (::fstat(from.get(), &copied) != 0 || !merged.valid() || !CopyTo(from.get(), merged.fd()) ||
      (current && !CopyTo(current.get(), merged.fd())) || !merged.RenameTo(path)) {
    return false;
  }
  // Only the file that was copied goes.
  if (::lstat(earlier.c_str(), &st) == 0 && st.st_dev == copied.st_dev &&
      st.st_ino == copied.st_ino) {
    ::unlink(earlier.c_str());
  }
  return true;
}

bool DropJournalLinesBefore(const std::string& path, const std::string& firstKeptDay) {
  const UniqueFd journal = OpenJournal(path);
  if (!journal || !OldLineNearStart(journal.get(), firstKeptDay)) return false;
  std::unordered_set<std::size_t> unsettled;
  if (::lseek(journal.get(), 0, SEEK_SET) != 0 || !FindUnsettledLines(journal.get(), &unsettled) ||
      ::lseek(journal.get(), 0, SEEK_SET) != 0) {
    return false;
  }
  NewFile kept(FolderOf(path));
  if (!kept.valid()) return false;
  std::string pending;
  std::size_t number = 0;
  bool written = true;
  const bool read = ForEachLine(journal.get(), kLongestLine, [&](std::string_view line) {
    const std::string_view day = DayOf(line);
    if (day.empty() || day >= firstKeptDay || unsettled.count(number) > 0) {
      pending.append(line).push_back('\n');
    }
    ++number;
    if (pending.size() >= kBlock) {
      written = written && WriteFully(kept.fd(), pending);
      pending.clear();
    }
  });
  return read && written && WriteFully(kept.fd(), pending) && kept.RenameTo(path);
}

std::string DayBeforeToday(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  using namespace std::chrono;
  const year_month_day today{year{local.tm_year + 1900},
                             month{static_cast<unsigned>(local.tm_mon + 1)},
                             day{static_cast<unsigned>(local.tm_mday)}};
  const year_month_day then{sys_days{today} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
  return text;
}

JournalFiles PrepareUploadJournal() {
  const JournalPlaces places = GetJournalPlaces();
  const std::string folder = FolderOf(places.file);
  const auto exists = [](const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
  };
  if (places.ownFolder) {
    MakePrivateFolder(folder);
    // Not a folder we can write (XDG_STATE_HOME names a file, a read-only home): the run writes
    // where earlier versions did rather than nowhere, and still reads what is in its own.
    if (!IsUsableFolder(folder) && !places.earlierFile.empty()) {
      return {places.earlierFile, exists(places.file) ? places.file : std::string()};
    }
  }
  if (const JournalLock lock(places.file, JournalLock::Wait::kNot); lock.held()) {
    RemoveLeftTemporaries(folder);
    if (exists(places.earlierFile)) MergeEarlierJournal(places.earlierFile, places.file);
    // Another user's journal (a run through sudo with the user's home) is not ours to rewrite.
    if (IsOwnRegularFile(places.file)) {
      DropJournalLinesBefore(places.file, DayBeforeToday(GetJournalKeepDays()));
    }
  }
  // Its accepted records must not be sent again, wherever they are.
  return {places.file, exists(places.earlierFile) ? places.earlierFile : std::string()};
}

}  // namespace tavrel
