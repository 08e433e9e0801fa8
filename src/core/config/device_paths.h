// Where the handheld shows up and how device paths are built.
// A device root is a folder text ending with '/'; device-relative paths from the settings
// keep their backslashes and are joined to a root with '/' in their place.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// One line of a mount table in /proc/self/mounts format, its octal escapes ("\040") decoded.
struct MountEntry {
  std::string source, target, type;
};

// The entries of `mountTable`, in its order; lines without three fields are skipped.
std::vector<MountEntry> ParseMountTable(const std::string& mountTable);

// This process's mount table (/proc/self/mounts); empty when it cannot be read.
std::string ReadMountTable();

// Candidate device roots: mount points of real file systems and network shares, whatever is
// mounted below /media/ and /run/media/ or in a gvfs mount (the user's removable media, with
// any file system type or FUSE helper), the gvfs volumes, plus the folders named in
// TAVREL_DEVICE_ROOTS (colon-separated); sorted and without duplicates. Each ends with '/'.
std::vector<std::string> ListDeviceRoots();

// Same, from a mount table in /proc/self/mounts format and an explicit extra list.
std::vector<std::string> DeviceRootsFrom(const std::string& mountTable,
                                         const std::string& extraRoots);

// `root` immediately followed by `relativePath`, backslashes turned into '/'.
std::string JoinDevicePath(const std::string& root, const std::string& relativePath);

// True when the device file `relativePath` (from the settings) exists under `root`. An empty
// setting names no file: a settings file without it must not make every folder a device.
bool HoldsDeviceFile(const std::string& root, const std::string& relativePath);

// True when something (file or folder) matches `path`; '*' and '?' act as wildcards.
bool FileExists(const std::string& path);

// True when the first match of `path` is a folder.
bool DirectoryExists(const std::string& path);

}  // namespace tavrel
