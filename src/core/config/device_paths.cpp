/*
 * Turns mount table text into a sorted set of candidate device roots, and builds and tests paths
 * below them. ListDeviceRoots hands the live table and an environment variable to DeviceRootsFrom,
 * which parses the lines, picks mounts by source, type or place, and ends each root with '/'.
 * JoinDevicePath relies on that slash, since it adds no separator of its own. The existence tests
 * go through FirstMatch, so plain paths and wildcard paths take the same route. Nothing is cached
 * between calls.
 */
#include "config/device_paths.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "util/file_reader.h"

namespace tavrel {

namespace {

// Mount sources that are not devices but still hold user files.
const std::set<std::string> kFileSystemTypesWithoutDevice = {
    "nfs", "nfs4", "cifs", "smb3", "9p", "virtiofs", "fuse.sshfs", "fuse.rclone"};

// Where the desktop mounts what the user plugs in; a handheld may come as an MTP helper or a
// tmpfs copy as well as a block device.
constexpr const char* kRemovableMediaFolders[] = {"/media/", "/run/media/"};

// The FUSE mount of gvfs (older versions: ~/.gvfs); each folder in it is a volume.
bool IsGvfsMount(const std::string& type) {
  return type == "fuse.gvfsd-fuse" || type == "fuse.gvfs-fuse-daemon";
}

// /proc/self/mounts writes blanks and backslashes in paths as octal escapes.
std::string UnescapeMountPath(const std::string& text) {
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal digits
      // after it is copied as it stands.
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                      (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Whether the folder `path` lies below `folder` (ending with '/'), not being it.
bool IsBelow(const std::string& path, const std::string& folder) {
  // With the slash added, "/media" equals "/media/" in length and is not below it, while
  // "/media2/a" differs at the seventh character.
  const std::string inside = WithSlash(path);
  return inside.size() > folder.size() && inside.compare(0, folder.size(), folder) == 0;
}

void AddGvfsVolumes(const std::string& gvfsMount, std::set<std::string>* roots) {
  // The deleter closes the folder on every way out and is not run for a null handle; a mount that
  // cannot be opened adds no roots.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(gvfsMount.c_str()), ::closedir);
  if (!dir) return;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    roots->insert(WithSlash(WithSlash(gvfsMount) + name));
  }
}

// Glob pattern that keeps every character literal except '*' and '?'.
std::string GlobPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    // Unescaped, a bracket would open a character class and a backslash would quote the next
    // character: "a[1]" has to become "a\[1\]" to match itself.
    if (c == '[' || c == ']' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The first entry matching `path`, as a real path.
std::optional<std::string> FirstMatch(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Without wildcards one stat is enough and the path comes back unchanged. stat follows links, so
  // a dangling link counts as missing.
  if (path.find_first_of("*?") == std::string::npos) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return path;
  }
  glob_t matches{};
  std::optional<std::string> first;
  // With flags 0 glob sorts its matches, so "first" does not depend on folder order, and no match
  // is an error code rather than the pattern itself. The name is copied before globfree releases
  // it.
  if (::glob(GlobPattern(path).c_str(), 0, nullptr, &matches) == 0 && matches.gl_pathc > 0) {
    first = matches.gl_pathv[0];
  }
  ::globfree(&matches);
  return first;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& mountTable) {
  std::vector<MountEntry> entries;
  std::istringstream lines(mountTable);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    MountEntry entry;
    // Splitting at blanks works only while blanks inside paths are still escaped, so decoding has
    // to come after it. Fields past the third are ignored.
    if (!(fields >> entry.source >> entry.target >> entry.type)) continue;
    entry.source = UnescapeMountPath(entry.source);
    entry.target = UnescapeMountPath(entry.target);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ReadMountTable() {
  std::string mountTable;
  ReadFileBounded("/proc/self/mounts", 16 * 1024 * 1024, &mountTable);
  return mountTable;
}

std::vector<std::string> DeviceRootsFrom(const std::string& mountTable,
                                         const std::string& extraRoots) {
  const std::vector<MountEntry> mounts = ParseMountTable(mountTable);
  std::vector<std::string> userFolders(std::begin(kRemovableMediaFolders),
                                       std::end(kRemovableMediaFolders));
  // The gvfs mounts are gathered in a pass of their own, so a mount below one is recognised
  // wherever its line stands in the table.
  for (const MountEntry& m : mounts) {
    if (IsGvfsMount(m.type)) userFolders.push_back(WithSlash(m.target));
  }
  const auto isUserMount = [&userFolders](const std::string& target) {
    return std::any_of(userFolders.begin(), userFolders.end(),
                       [&target](const std::string& folder) { return IsBelow(target, folder); });
  };
  std::set<std::string> roots;
  for (const MountEntry& m : mounts) {
    // The gvfs mount itself is not a root, only the entries in it. For the others, rfind with
    // position 0 is a prefix test on the source.
    if (IsGvfsMount(m.type)) {
      AddGvfsVolumes(m.target, &roots);
    } else if (m.source.rfind("/dev/", 0) == 0 || kFileSystemTypesWithoutDevice.count(m.type) ||
               isUserMount(m.target)) {
      roots.insert(WithSlash(m.target));
    }
  }
  std::size_t start = 0;
  // The "<=" lets the piece after the last colon be handled, and start = size + 1 then ends the
  // loop. "/a::/b" yields "/a", "" and "/b"; the empty piece is dropped.
  while (start <= extraRoots.size()) {
    std::size_t colon = extraRoots.find(':', start);
    if (colon == std::string::npos) colon = extraRoots.size();
    std::string root = extraRoots.substr(start, colon - start);
    if (!root.empty()) roots.insert(WithSlash(root));
    start = colon + 1;
  }
  return {roots.begin(), roots.end()};
}

std::vector<std::string> ListDeviceRoots() {
  const char* extra = std::getenv("TAVREL_DEVICE_ROOTS");
  return DeviceRootsFrom(ReadMountTable(), extra ? extra : "");
}

std::string JoinDevicePath(const std::string& root, const std::string& relativePath) {
  std::string joined = root + relativePath;
  // Replacement starts after the root, because a backslash in a mounted folder's name is part of
  // that name. "/media/x/" and "db\a.db3" give "/media/x/db/a.db3".
  std::replace(joined.begin() + static_cast<std::ptrdiff_t>(root.size()), joined.end(), '\\', '/');
  return joined;
}

bool HoldsDeviceFile(const std::string& root, const std::string& relativePath) {
  return !relativePath.empty() && FileExists(JoinDevicePath(root, relativePath));
}

bool FileExists(const std::string& path) { return FirstMatch(path).has_value(); }

bool DirectoryExists(const std::string& path) {
  // Only the first match is judged: if a pattern matches a file and, later in the order, a folder,
  // the answer is false.
  auto match = FirstMatch(path);
  struct stat st {};
  return match && ::stat(match->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tavrel
