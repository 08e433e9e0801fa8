#include "download/device_room.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

namespace tavrel {

std::optional<std::uint64_t> FreeBytes(int folder) {
  struct statvfs fs {};
  if (::fstatvfs(folder, &fs) != 0 || fs.f_blocks == 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::uint64_t DeviceRoom::Bound() const {
  constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  return !free || *free > kUnbounded - oldCopy ? kUnbounded : *free + oldCopy;
}

DeviceRoom MeasureRoom(int folder, const std::string& file, const FreeSpaceFunction& freeSpace) {
  DeviceRoom room;
  room.free = freeSpace ? freeSpace(folder) : FreeBytes(folder);
  struct stat st {};
  if (::fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_nlink == 1) {
    // What it gives back is the blocks it holds: fewer than its size says when it is sparse,
    // compressed or shares them.
    room.oldCopy = std::min(static_cast<std::uint64_t>(st.st_size),
                            static_cast<std::uint64_t>(st.st_blocks) * 512);
  }
  return room;
}

}  // namespace tavrel
