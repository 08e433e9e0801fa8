#include "upload/upload_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <utility>

#include "util/document_digest.h"
#include "util/file_reader.h"

namespace tavrel {

namespace {

// Where in the lock file each lock lies: a byte per kind, then the turn and its waiters.
constexpr off_t kTurnByte = 16;
constexpr off_t kWaitingByte = 17;
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr auto kTellAfter = std::chrono::seconds(1);
// A turn held longer than this is no longer another run's record on its way.
constexpr auto kLongestTurn = std::chrono::minutes(30);

// A folder of this user's alone, found from the user alone (not from the environment, which a
// desktop session and a shell, cron or sudo set differently): in the user's runtime folder when
// the system keeps one, else in /tmp, where a link or a folder of another user is not used.
Status LockFolder(std::string* folder) {
  const std::string uid = std::to_string(::getuid());
  struct stat runtime {};
  const std::string runtimeFolder = "/run/user/" + uid;
  const bool hasRuntime = ::lstat(runtimeFolder.c_str(), &runtime) == 0 &&
                          S_ISDIR(runtime.st_mode) && runtime.st_uid == ::getuid();
  const std::string base = hasRuntime ? runtimeFolder + "/tavrel" : "/tmp/tavrel-" + uid;
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status(StatusCode::kLockFolderUnmakeable).WithPath(base).WithErrno(errno);
  }
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0077) != 0) {
    return Status(StatusCode::kLockFolderNotOwn).WithPath(base);
  }
  *folder = base + "/";
  return {};
}

struct flock Range(short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;  // 0: to the end of the file, however long
  return range;
}

bool SetLock(int fd, short type, off_t start, off_t length) {
  struct flock range = Range(type, start, length);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// Whether another open file description holds a lock that conflicts with `type` on the range.
bool HeldByOther(int fd, short type, off_t start, off_t length) {
  struct flock range = Range(type, start, length);
  return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// Whether `fd` is still the file at `path`: one a finished run removed counts for nothing.
bool StillAt(int fd, const std::string& path) {
  struct stat held {}, found {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &found) == 0 &&
         held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

// The database by its folder's identity and its own name, so that every run on it meets the
// same lock file whatever path it came by (a link, "..", a second mount of the device), and a
// database put back from a backup (a new file) keeps it.
std::string DatabaseIdentity(const std::string& database) {
  const std::filesystem::path path(database);
  std::string folder = path.parent_path().string();
  if (folder.empty()) folder = ".";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return database;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
         path.filename().string();
}

// Whether another run holds the byte at `start` for itself. A lock over the whole file is a run
// that is ending, making sure nobody else is left in the file before removing it, for a moment
// only; by the time it is looked for it may be gone.
bool HeldForItself(int fd, off_t start) {
  struct flock range = Range(F_WRLCK, start, 1);
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return true;
  return range.l_type != F_UNLCK && !(range.l_start == 0 && range.l_len == 0);
}

}  // namespace

UploadLock::UploadLock(UploadLock&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_path(std::move(other.m_path)), m_kind(other.m_kind),
      m_turn(std::exchange(other.m_turn, false)) {}

UploadLock& UploadLock::operator=(UploadLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::move(other.m_fd);
    m_path = std::move(other.m_path);
    m_kind = other.m_kind;
    m_turn = std::exchange(other.m_turn, false);
  }
  return *this;
}

void UploadLock::Release() {
  if (!m_fd) return;
  EndTurn();
  // Nobody else holds anything in it: no one needs the file any more. A run that opened it
  // meanwhile finds it gone once it holds its lock, and makes a new one.
  if (SetLock(m_fd.get(), F_WRLCK, 0, 0) && StillAt(m_fd.get(), m_path)) ::unlink(m_path.c_str());
  m_fd.Reset();
}

Status UploadLock::Acquire(const DeviceLayout& device, RecordKind kind, UploadLock* lock) {
  const std::string& database = KindDatabase(device, kind);
  // Not opened: closing any descriptor of a database drops the locks SQLite holds on it.
  struct stat st {};
  if (CheckConfinedFile(database, device.deviceRoot) != FileError::kNone ||
      ::stat(database.c_str(), &st) != 0) {
    return Status(StatusCode::kDatabaseUnopenable).WithPath(database);
  }
  std::string folder;
  if (Status made = LockFolder(&folder); !made.ok()) return made;
  const std::string path = folder + "upload-" + DocumentDigest(DatabaseIdentity(database)) + ".lock";
  const auto kindByte = static_cast<off_t>(kind);
  // A run that ends removes the file it found nobody else in; a lock taken on a file removed
  // meanwhile is taken again on the new one.
  for (int attempt = 0; attempt < 50; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return Status(StatusCode::kLockUnmakeable).WithPath(path).WithErrno(errno);
    if (!SetLock(fd.get(), F_WRLCK, kindByte, 1)) {
      if (errno == EAGAIN || errno == EACCES) {
        if (HeldForItself(fd.get(), kindByte)) {
          return Status(StatusCode::kLockHeldElsewhere).WithPath(database);
        }
        std::this_thread::sleep_for(kPoll);
        continue;
      }
      return Status(StatusCode::kLockUntakeable).WithPath(path).WithErrno(errno);
    }
    if (StillAt(fd.get(), path)) {
      *lock = UploadLock();
      lock->m_fd = std::move(fd);
      lock->m_path = path;
      lock->m_kind = static_cast<int>(kind);
      return {};
    }
  }
  return Status(StatusCode::kLockUntakeable).WithPath(path).WithErrno(EAGAIN);
}

bool UploadLock::HeldElsewhere(RecordKind kind) const {
  return m_fd && HeldByOther(m_fd.get(), F_WRLCK, static_cast<off_t>(kind), 1);
}

Status UploadLock::TakeTurn(std::stop_token stop, const WaitReport& waiting) {
  if (!m_fd || m_turn) return {};
  const int fd = m_fd.get();
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  // One more wait of the poll: false when the wait is to end.
  const auto keepWaiting = [&] {
    const auto waited = std::chrono::steady_clock::now() - start;
    if (stop.stop_requested() || waited > kLongestTurn) return false;
    if (!told && waited >= kTellAfter && waiting) {
      told = true;
      std::optional<RecordKind> other;
      for (int k = 0; k < kRecordKindCount && !other; ++k) {
        if (k != m_kind && HeldElsewhere(static_cast<RecordKind>(k))) {
          other = static_cast<RecordKind>(k);
        }
      }
      waiting(other);
    }
    std::this_thread::sleep_for(kPoll);
    return true;
  };
  // Those already waiting go first: taking the turn back at once after each record would leave
  // them waiting until this run ends.
  const auto gaveUp = [&] {
    if (stop.stop_requested()) return Status(StatusCode::kStopped);
    return Status(StatusCode::kDatabaseHeldByUpload);
  };
  while (HeldByOther(fd, F_WRLCK, kWaitingByte, 1)) {
    if (!keepWaiting()) return gaveUp();
  }
  SetLock(fd, F_RDLCK, kWaitingByte, 1);
  bool taken = false;
  while (!(taken = SetLock(fd, F_WRLCK, kTurnByte, 1))) {
    if (!keepWaiting()) break;
  }
  SetLock(fd, F_UNLCK, kWaitingByte, 1);
  m_turn = taken;
  return taken ? Status() : gaveUp();
}

void UploadLock::EndTurn() {
  if (!m_fd || !m_turn) return;
  SetLock(m_fd.get(), F_UNLCK, kTurnByte, 1);
  m_turn = false;
}

}  // namespace tavrel
