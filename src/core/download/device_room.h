// How large a list the device can take: the free space of the file system that holds its list
// folder, and what removing the old copy of the list gives back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrel {

// Bytes an unprivileged writer may still use on the file system of the open folder `folder`;
// empty when the file system does not say (statvfs fails or reports no size at all).
std::optional<std::uint64_t> FreeBytes(int folder);

using FreeSpaceFunction = std::function<std::optional<std::uint64_t>(int folder)>;

struct DeviceRoom {
  std::optional<std::uint64_t> free;  // empty: unknown, nothing is refused for its size
  std::uint64_t oldCopy = 0;          // bytes freed by removing the old copy

  // The largest list that fits once the old copy is gone.
  std::uint64_t Bound() const;
};

// The room for the list file `file` in the open folder `folder`, with `freeSpace` asked for the
// free space. Only a regular file with no other link counts as an old copy that gives room back.
DeviceRoom MeasureRoom(int folder, const std::string& file, const FreeSpaceFunction& freeSpace);

}  // namespace tavrel
