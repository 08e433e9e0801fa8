/*
 * The constructor settles m_mounted, and the other methods follow it: mount calls when the folder
 * carries its own tmpfs, mode changes on the files when it does not. The destructor undoes
 * whichever was used.
 */
#include "support/read_only_device.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

#include <filesystem>

namespace tavrel::test {

namespace fs = std::filesystem;

ReadOnlyDevice::ReadOnlyDevice(std::string folder) : m_folder(std::move(folder)) {
  if (::geteuid() == 0) {
    // The size caps what FillUp has to write. A refused mount leaves m_mounted false.
    m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=64m") == 0;
  }
}

ReadOnlyDevice::~ReadOnlyDevice() {
  if (m_mounted) {
    ::umount2(m_folder.c_str(), MNT_DETACH);
    return;
  }
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(m_folder, ec)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

bool ReadOnlyDevice::MakeReadOnly() {
  if (m_mounted) {
    return ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Root without the mount: removing modes would not stop its writes.
  if (::geteuid() == 0) return false;
  std::error_code ec;
  constexpr auto kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const auto& entry : fs::recursive_directory_iterator(m_folder, ec)) {
    fs::permissions(entry.path(), kWrite, fs::perm_options::remove, ec);
  }
  // The folder itself counts too, since creating or deleting an entry needs write permission on
  // its directory.
  fs::permissions(m_folder, kWrite, fs::perm_options::remove, ec);
  return !ec;
}

bool ReadOnlyDevice::FillUp() {
  if (!m_mounted) return false;
  const std::string filler = m_folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'f');
  // Ends when a write fails for want of space; the filler stays, keeping the medium full.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  return true;
}

}  // namespace tavrel::test
