#include "upload/journal_upkeep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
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
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::string_view kTimeMember = "\"time\":\"";
constexpr std::size_t kDaySize = 10;  // YYYY-MM-DD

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

bool FirstDayIsBefore(int fd, const std::string& firstKeptDay) {
  bool before = false;
  bool dated = false;
  ForEachLine(fd, kLongestLine, [&](std::string_view line) {
    if (dated) return;
    const std::string_view day = DayOf(line);
    dated = !day.empty();
    before = dated && day < firstKeptDay;
  });
  return before;
}

// The lines (by number) of accepted records no later line settles.
std::unordered_set<std::size_t> UnsettledLines(int fd) {
  std::unordered_map<std::string, std::size_t> unsettled;  // row → its accepted line
  std::size_t number = 0;
  ForEachLine(fd, kLongestLine, [&](std::string_view line) {
    const JournalRowMention mention = MentionedRow(line);
    if (!mention.row.empty()) {
      if (mention.accepted) unsettled[std::string(mention.row)] = number;
      else unsettled.erase(std::string(mention.row));
    }
    ++number;
  });
  std::unordered_set<std::size_t> lines;
  for (const auto& [row, line] : unsettled) lines.insert(line);
  return lines;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file in `folder` for the user alone, removed again unless Keep() is called.
class NewFile {
 public:
  explicit NewFile(const std::string& folder) : m_path(folder + ".upload-journal.XXXXXX") {
    m_fd.Reset(::mkostemp(m_path.data(), O_CLOEXEC));
    if (m_fd) KeepPrivate(m_fd.get(), kPrivateFileMode);
  }
  ~NewFile() {
    if (!m_kept) ::unlink(m_path.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return m_fd.get(); }
  bool valid() const { return m_fd.valid(); }
  // Durable and renamed to `path`.
  bool RenameTo(const std::string& path) {
    if (::fsync(m_fd.get()) != 0 || !m_fd.Close()) return false;
    if (::rename(m_path.c_str(), path.c_str()) != 0) return false;
    m_kept = true;
    const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return true;
  }

 private:
  std::string m_path;
  UniqueFd m_fd;
  bool m_kept = false;
};

bool CopyTo(int from, int to) {
  std::vector<char> block(kWriteBlock);
  for (;;) {
    const long long n = ReadFully(from, block.data(), block.size());
    if (n < 0) return false;
    if (!WriteAll(to, std::string(block.data(), static_cast<std::size_t>(n)))) return false;
    if (static_cast<std::size_t>(n) < block.size()) return true;
  }
}

}  // namespace

JournalLock::JournalLock(const std::string& journalPath) {
  UniqueFd fd(::open((journalPath + ".lock").c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kPrivateFileMode));
  if (!fd) return;
  int locked;
  do {
    locked = ::flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) m_fd = std::move(fd);
}

bool MoveEarlierJournal(const std::string& earlier, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
  if (::lstat(earlier.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::rename(earlier.c_str(), path.c_str()) == 0) {
    if (const UniqueFd moved = OpenJournal(path)) KeepPrivate(moved.get(), kPrivateFileMode);
    return true;
  }
  if (errno != EXDEV) return false;
  const UniqueFd from = OpenJournal(earlier);
  NewFile copy(FolderOf(path));
  if (!from || !copy.valid() || !CopyTo(from.get(), copy.fd()) || !copy.RenameTo(path)) {
    return false;
  }
  ::unlink(earlier.c_str());
  return true;
}

bool DropJournalLinesBefore(const std::string& path, const std::string& firstKeptDay) {
  const UniqueFd journal = OpenJournal(path);
  if (!journal || !FirstDayIsBefore(journal.get(), firstKeptDay)) return false;
  if (::lseek(journal.get(), 0, SEEK_SET) != 0) return false;
  const std::unordered_set<std::size_t> unsettled = UnsettledLines(journal.get());
  if (::lseek(journal.get(), 0, SEEK_SET) != 0) return false;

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
    if (pending.size() >= kWriteBlock) {
      written = written && WriteAll(kept.fd(), pending);
      pending.clear();
    }
  });
  return read && written && WriteAll(kept.fd(), pending) && kept.RenameTo(path);
}

std::string DayBeforeToday(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  using namespace std::chrono;
  const year_month_day today{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             day{static_cast<unsigned>(local.tm_mday)}};
  const year_month_day then{sys_days{today} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(then.year()),
                static_cast<unsigned>(then.month()), static_cast<unsigned>(then.day()));
  return text;
}

std::string PrepareUploadJournal() {
  const JournalPlaces places = GetJournalPlaces();
  MakeFoldersForOwner(FolderOf(places.file));
  const JournalLock lock(places.file);
  if (!lock.held()) return places.file;
  if (!places.earlierFile.empty()) MoveEarlierJournal(places.earlierFile, places.file);
  DropJournalLinesBefore(places.file, DayBeforeToday(GetJournalKeepDays()));
  return places.file;
}

}  // namespace tavrel
