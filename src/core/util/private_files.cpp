/*
 * Creates the folders of a path from the top down, and tightens existing ones through an open
 * descriptor, so that the owner check and the mode change concern the same file.
 */
#include "util/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/unique_fd.h"

namespace tavrel {

namespace {

void MakeOne(const std::string& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0) return;
  // mkdir's mode passed through the umask; a folder just made is ours to set.
  ::chmod(folder.c_str(), kPrivateFolderMode);
}

}  // namespace

void MakeFoldersForOwner(const std::string& folder) {
  // The search starts at 1 so that a leading slash gives no empty name: "/a/b" makes "/a", then
  // "/a/b".
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    MakeOne(folder.substr(0, slash));
  }
  MakeOne(folder);
}

void MakePrivateFolder(const std::string& folder) {
  MakeFoldersForOwner(folder);
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) KeepPrivate(fd.get(), kPrivateFolderMode);
}

void KeepPrivate(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 07777) != mode) ::fchmod(fd, mode);
}

}  // namespace tavrel
