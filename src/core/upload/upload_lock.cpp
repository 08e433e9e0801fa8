#include "upload/upload_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_reader.h"

namespace tavrel {

namespace {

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

}  // namespace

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
  const std::string path = folder + "upload-" + std::to_string(st.st_dev) + "-" +
                           std::to_string(st.st_ino) + "-" + FactsOf(kind).name + ".lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Status(StatusCode::kLockUnmakeable).WithPath(path).WithErrno(errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Status(StatusCode::kLockHeldElsewhere).WithPath(database);
    return Status(StatusCode::kLockUntakeable).WithPath(path).WithErrno(errno);
  }
  lock->m_fd = std::move(fd);
  return {};
}

}  // namespace tavrel
