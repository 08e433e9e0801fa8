#include "util/file_reader.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace tavrel {

namespace {

// A dangling or looping link, or a name longer than the system allows, is as good as no file.
FileError FromErrno(int error) {
  return (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG)
             ? FileError::kMissing
             : FileError::kUnreadable;
}

// The path with every link resolved; "" (errno set) when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Where the open descriptor really lives, as the kernel resolved it.
std::string PathOfDescriptor(int fd) {
  std::array<char, PATH_MAX + 1> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), PATH_MAX);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

bool LiesWithin(const std::string& path, std::string folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder.back() != '/') folder.push_back('/');
  return path.compare(0, folder.size(), folder) == 0;
}

// Takes a just-opened descriptor as a regular file of the caller's.
FileError AcceptRegular(UniqueFd file, UniqueFd* fd, std::uint64_t* size) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return FileError::kUnreadable;
  if (!S_ISREG(st.st_mode)) return FileError::kNotRegular;
  // Regular files never block; later reads should simply wait for the disk.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  *size = static_cast<std::uint64_t>(st.st_size);
  *fd = std::move(file);
  return FileError::kNone;
}

}  // namespace

Status FileStatus(FileError error, std::string path) {
  switch (error) {
    case FileError::kNone: return {};
    case FileError::kMissing: return Status(StatusCode::kFileMissing).WithPath(std::move(path));
    case FileError::kNotRegular: return Status(StatusCode::kFileNotRegular).WithPath(std::move(path));
    case FileError::kOffRoot: return Status(StatusCode::kFileOutsideDevice).WithPath(std::move(path));
    case FileError::kTooLarge: return Status(StatusCode::kFileTooLarge).WithPath(std::move(path));
    case FileError::kUnreadable: break;
  }
  return Status(StatusCode::kFileUnreadable).WithPath(std::move(path));
}

FileError OpenRegularFile(const std::string& path, const std::string& confineTo, UniqueFd* fd,
                          std::uint64_t* size) {
  if (path.empty() || path.find('\0') != std::string::npos) return FileError::kMissing;
  std::string root;
  if (!confineTo.empty()) {
    // Where the path leads is settled before anything is opened: a link off the device is
    // never opened at all (not a device node, not a file the user may not read).
    root = RealPath(confineTo);
    const std::string target = RealPath(path);
    if (target.empty()) return FromErrno(errno);
    if (root.empty() || !LiesWithin(target, root)) return FileError::kOffRoot;
  }
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return FromErrno(errno);
  // Checked again on what was opened, in case a link changed in between.
  if (!confineTo.empty() && !LiesWithin(PathOfDescriptor(file.get()), root)) {
    return FileError::kOffRoot;
  }
  return AcceptRegular(std::move(file), fd, size);
}

RootFolder::RootFolder(std::string root) : m_root(std::move(root)) {
  if (!m_root.empty() && m_root.back() != '/') m_root.push_back('/');
  m_fd = UniqueFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileError RootFolder::OpenRegularFile(const std::string& path, UniqueFd* fd,
                                      std::uint64_t* size) const {
  if (path.empty() || path.find('\0') != std::string::npos) return FileError::kMissing;
  if (m_fd && path.size() > m_root.size() && path.compare(0, m_root.size(), m_root) == 0) {
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string relative = path.substr(m_root.size());
    const long opened = ::syscall(SYS_openat2, m_fd.get(), relative.c_str(), &how, sizeof how);
    if (opened >= 0) return AcceptRegular(UniqueFd(static_cast<int>(opened)), fd, size);
    // EXDEV: a link the kernel would not follow here (an absolute one may still lead to a
    // place on the device); older kernels and some sandboxes have no openat2. The long way
    // settles those.
    if (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EAGAIN) {
      return FromErrno(errno);
    }
  }
  return tavrel::OpenRegularFile(path, m_root, fd, size);
}

FileError CheckConfinedFile(const std::string& path, const std::string& confineTo) {
  if (path.empty() || path.find('\0') != std::string::npos) return FileError::kMissing;
  const std::string target = RealPath(path);
  if (target.empty()) return FromErrno(errno);
  const std::string root = RealPath(confineTo);
  if (root.empty() || !LiesWithin(target, root)) return FileError::kOffRoot;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return FromErrno(errno);
  return S_ISREG(st.st_mode) ? FileError::kNone : FileError::kNotRegular;
}

long long ReadFully(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileError ReadFileBounded(const std::string& path, std::size_t maxBytes, std::string* contents,
                          const std::string& confineTo) {
  UniqueFd fd;
  std::uint64_t size = 0;
  if (const FileError error = OpenRegularFile(path, confineTo, &fd, &size);
      error != FileError::kNone) {
    return error;
  }
  if (size > maxBytes) return FileError::kTooLarge;
  std::string data;
  // Sized files are read in one go; /proc files report 0 and are read in blocks.
  std::size_t block = size > 0 ? static_cast<std::size_t>(size) + 1 : 64 * 1024;
  for (;;) {
    const std::size_t at = data.size();
    if (at > maxBytes) return FileError::kTooLarge;
    data.resize(at + block);
    const long long n = ReadFully(fd.get(), data.data() + at, block);
    if (n < 0) return FileError::kUnreadable;
    data.resize(at + static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < block) break;
    block = 64 * 1024;
  }
  if (data.size() > maxBytes) return FileError::kTooLarge;
  *contents = std::move(data);
  return FileError::kNone;
}

}  // namespace tavrel
