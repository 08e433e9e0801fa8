// Reading files that come from outside: the settings file, the mount table, and the device's
// photos and config.xml. Files are opened without blocking (a FIFO never hangs the program),
// only regular files are read, and a device file is never read from outside the device root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"
#include "util/unique_fd.h"

namespace tavrel {

enum class FileError {
  kNone,
  kMissing,     // nothing at the path
  kNotRegular,  // a folder, FIFO, device node or socket
  kOffRoot,     // resolves to a place outside the folder it must stay in
  kTooLarge,    // larger than the caller allows
  kUnreadable,  // no permission, or an I/O error
};

// The error as a Status naming `path`; success for kNone.
Status FileStatus(FileError error, std::string path);

// Opens `path` for reading. With a non-empty `confineTo` (a folder), a path that resolves
// (through symlinks) outside that folder is kOffRoot. `size` receives the file's size.
FileError OpenRegularFile(const std::string& path, const std::string& confineTo, UniqueFd* fd,
                          std::uint64_t* size);

// A device root opened once, beneath which many files are opened in one step each: the kernel
// resolves the path inside the folder and refuses any step (a link, "..") that would leave it,
// instead of every part of every path being resolved again. Falls back to OpenRegularFile where
// the kernel cannot do that.
class RootFolder {
 public:
  RootFolder() = default;
  explicit RootFolder(std::string root);

  // As OpenRegularFile(path, root, fd, size).
  FileError OpenRegularFile(const std::string& path, UniqueFd* fd, std::uint64_t* size) const;

 private:
  std::string m_root;  // ending with '/'
  UniqueFd m_fd;
};

// Whether `path` leads (through links) to a regular file inside `confineTo`, without opening it:
// kNone, or why not (kMissing, kOffRoot, kNotRegular, kUnreadable).
FileError CheckConfinedFile(const std::string& path, const std::string& confineTo);

// Reads the whole file into `contents` (reading to the end, so files that report no size,
// like those in /proc, work). More than `maxBytes` is kTooLarge; `contents` is then untouched.
FileError ReadFileBounded(const std::string& path, std::size_t maxBytes, std::string* contents,
                          const std::string& confineTo = {});

// Reads up to `size` bytes at the current position, retrying short reads and EINTR. Answers
// the number of bytes read (less than `size` only at the end of the file), or -1 on error.
long long ReadFully(int fd, char* buffer, std::size_t size);

// Its counterpart: writes all of `bytes` at the current position, retrying short writes and
// EINTR; false on error.
bool WriteFully(int fd, std::string_view bytes);

}  // namespace tavrel
