#include "upload/upload_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/file_reader.h"

namespace tavrel {

namespace {

// A folder of this user's alone: the runtime folder's own, else one in /tmp that nobody else can
// have made (a link or a folder of another user there is not used).
Status LockFolder(std::string* folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string base = runtime && runtime[0] == '/' ? std::string(runtime) + "/tavrel"
                                                        : "/tmp/tavrel-" + std::to_string(::getuid());
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status::Error("the upload lock folder cannot be made", base + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0077) != 0) {
    return Status::Error("the upload lock folder is not this user's own", base);
  }
  *folder = base + "/";
  return {};
}

}  // namespace

Status UploadLock::Acquire(const DeviceLayout& device, RecordKind kind, UploadLock* lock) {
  const std::string& database = KindDatabase(device, kind);
  UniqueFd file;
  std::uint64_t size = 0;
  if (OpenRegularFile(database, device.deviceRoot, &file, &size) != FileError::kNone) {
    return Status::Error("the database could not be opened", database);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Status::Error("the database could not be opened", database);
  std::string folder;
  if (Status made = LockFolder(&folder); !made.ok()) return made;
  const std::string path = folder + "upload-" + std::to_string(st.st_dev) + "-" +
                           std::to_string(st.st_ino) + "-" + FactsOf(kind).name + ".lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Status::Error("the upload lock cannot be made", path + ": " + std::strerror(errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Status::Error(kHeldElsewhere, database);
    return Status::Error("the upload lock cannot be taken", path + ": " + std::strerror(errno));
  }
  lock->m_fd = std::move(fd);
  return {};
}

}  // namespace tavrel
