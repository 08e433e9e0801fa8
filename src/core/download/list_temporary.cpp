#include "download/list_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "util/private_files.h"

namespace tavrel {

namespace {

constexpr std::size_t kUniqueChars = 6;
constexpr const char* kSuffix = ".part";

std::string Prefix(const std::string& name) { return name + ".db3."; }

bool IsAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "<Name>.db3.XXXXXX.part", or the fixed "<Name>.db3.part" of earlier versions.
bool IsTemporaryOf(const std::string& file, const std::string& name) {
  const std::string prefix = Prefix(name);
  const std::string suffix = kSuffix;
  if (file == name + ".db3" + suffix) return true;
  if (file.size() != prefix.size() + kUniqueChars + suffix.size()) return false;
  if (file.compare(0, prefix.size(), prefix) != 0) return false;
  if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kUniqueChars; ++i) {
    if (!IsAlphanumeric(file[i])) return false;
  }
  return true;
}

// An exclusive flock on a folder, held while temporaries are created or swept there, so that a
// sweep never meets a temporary between its creation and its own lock. It needs a descriptor of
// its own (a flock belongs to one open file description), opened through the folder, not its path.
class FolderLock {
 public:
  explicit FolderLock(int folder)
      : m_fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (m_fd && ::flock(m_fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) m_fd.Reset();
    }
  }
  bool held() const { return m_fd.valid(); }
  int fd() const { return m_fd.get(); }

 private:
  UniqueFd m_fd;
};

bool IsUnsupportedCopy(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

ListTemporary ListTemporary::Create(int folder, const std::string& name, mode_t mode) {
  static constexpr char kChars[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  ListTemporary failed;
  UniqueFd kept(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!kept) {
    failed.m_error = errno;
    return failed;
  }
  const FolderLock lock(folder);
  failed.m_error = EEXIST;  // what is left when every name tried was taken
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string file = Prefix(name);
    for (std::size_t i = 0; i < kUniqueChars; ++i) file.push_back(kChars[pick(random)]);
    file += kSuffix;
    UniqueFd fd(::openat(folder, file.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      failed.m_error = errno;
      return failed;
    }
    // The umask may have taken more than a private file gives up.
    if (mode == kPrivateFileMode) KeepPrivate(fd.get(), mode);
    // New and unseen by any sweep while the folder is locked; a file system without flock
    // still gets its temporary, it only cannot be told apart from a leftover.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    ListTemporary temporary;
    temporary.m_folder = std::move(kept);
    temporary.m_name = std::move(file);
    temporary.m_fd = std::move(fd);
    return temporary;
  }
  return failed;
}

ListTemporary& ListTemporary::operator=(ListTemporary&& other) noexcept {
  if (this != &other) {
    Remove();
    m_folder = std::move(other.m_folder);
    m_name = std::exchange(other.m_name, {});
    m_fd = std::move(other.m_fd);
    m_error = std::exchange(other.m_error, 0);
  }
  return *this;
}

bool ListTemporary::Reserve(std::uint64_t bytes) {
  if (!valid()) return Failed(EBADF);
  if (bytes == 0) return true;
  for (;;) {
    if (::fallocate(m_fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
    return Failed(errno);
  }
}

bool ListTemporary::CopyFrom(int from, std::stop_token stop) {
  // Slices small enough that a stop request is seen soon even on a slow device.
  constexpr std::size_t kSlice = 8 << 20;
  constexpr std::size_t kBufferBytes = 256 * 1024;
  struct stat source {};
  if (!valid()) return Failed(EBADF);
  if (::fstat(from, &source) != 0) return Failed(errno);
  std::vector<char> buffer;  // only for file systems that refuse the kernel's copy
  off_t done = 0;
  for (;;) {
    if (stop.stop_requested()) return false;
    ssize_t n;
    if (buffer.empty()) {
      loff_t in = done, out = done;
      n = ::copy_file_range(from, &in, m_fd.get(), &out, kSlice, 0);
      const bool refused = (n < 0 && IsUnsupportedCopy(errno)) || (n == 0 && done < source.st_size);
      if (refused) {
        buffer.resize(kBufferBytes);
        continue;
      }
    } else {
      n = ::pread(from, buffer.data(), buffer.size(), done);
      if (n > 0 && !WriteAllAt(m_fd.get(), buffer.data(), static_cast<std::size_t>(n), done)) {
        return Failed(errno);
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) break;
    done += n;
  }
  if (stop.stop_requested()) return false;
  if (::fsync(m_fd.get()) != 0) return Failed(errno);
  return true;
}

bool ListTemporary::RenameOver(const std::string& target) {
  if (!valid()) return Failed(EBADF);
  if (::renameat(m_folder.get(), m_name.c_str(), m_folder.get(), target.c_str()) != 0) {
    return Failed(errno);
  }
  m_name.clear();
  // The new name must reach the medium too; a file system that cannot sync a folder has
  // nothing more to flush.
  ::fsync(m_folder.get());
  m_fd.Reset();
  m_folder.Reset();
  return true;
}

void ListTemporary::Remove() {
  if (m_fd && !m_name.empty()) ::unlinkat(m_folder.get(), m_name.c_str(), 0);
  m_name.clear();
  m_fd.Reset();
  m_folder.Reset();
}

void RemoveStaleTemporaries(int folder, const std::string& name) {
  const FolderLock lock(folder);
  if (!lock.held()) return;  // without the folder lock a new temporary could look stale
  const int dup = ::fcntl(lock.fd(), F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dup), &::closedir);
  if (!dir) {
    ::close(dup);
    return;
  }
  const int dirFd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string file = entry->d_name;
    if (!IsTemporaryOf(file, name)) continue;
    struct stat found {};
    // Only regular files are ours; a device node or FIFO of that name is never even opened.
    if (::fstatat(dirFd, file.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) {
      continue;
    }
    const UniqueFd fd(::openat(dirFd, file.c_str(),
                               O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {}, named {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a running job holds it
    // Still the file that was locked, not one renamed into its place meanwhile.
    if (::fstatat(dirFd, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
      continue;
    }
    ::unlinkat(dirFd, file.c_str(), 0);
  }
}

}  // namespace tavrel
