#include "config/device_label.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "config/device_paths.h"
#include "util/text.h"

namespace tavrel {

namespace {

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev names a label link with every byte it finds unsafe in a file name as "\xHH".
std::string UnescapeUdevName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        HexValue(name[i + 2]) >= 0 && HexValue(name[i + 3]) >= 0) {
      out.push_back(static_cast<char>(HexValue(name[i + 2]) * 16 + HexValue(name[i + 3])));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// Characters that show nothing themselves but move or colour what follows.
bool IsHidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsLayoutControl(c) || c == 0x061C ||
         (c >= 0x200B && c <= 0x200D) || c == 0xFEFF;
}

std::string Readable(const std::string& text) {
  std::string out;
  for (const char32_t c : DecodeUtf8(text)) {
    if (!IsHidden(c)) AppendUtf8(out, c);
  }
  return TrimWhiteSpace(out);
}

std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// What is mounted at `root`: the last entry for it, which hides any before it.
std::optional<std::string> MountedSource(const std::string& root, const std::string& mountTable) {
  const std::string wanted = WithoutSlash(root);
  std::optional<std::string> source;
  for (const MountEntry& entry : ParseMountTable(mountTable)) {
    if (WithoutSlash(entry.target) == wanted) source = entry.source;
  }
  return source;
}

// The label whose link leads to the same device node as `source`; empty when none does.
std::string LabelOf(const std::string& source, const std::string& byLabelFolder) {
  // Only a device node has a label; "server:/share" and "tmpfs" have none.
  if (source.empty() || source.front() != '/') return {};
  const std::optional<std::string> device = RealPath(source);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(byLabelFolder.c_str()), &::closedir);
  if (!device || !dir) return {};
  std::vector<std::string> links;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") links.push_back(name);
  }
  std::sort(links.begin(), links.end());  // two labels for one device: always the same one
  const std::string folder = WithoutSlash(byLabelFolder) + "/";
  for (const std::string& link : links) {
    if (RealPath(folder + link) == device) return UnescapeUdevName(link);
  }
  return {};
}

std::string FolderName(const std::string& root) {
  const std::string path = WithoutSlash(root);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

}  // namespace

std::string DeviceLabelFrom(const std::string& root, const std::string& mountTable,
                            const std::string& byLabelFolder) {
  if (const std::optional<std::string> source = MountedSource(root, mountTable)) {
    std::string label = Readable(LabelOf(*source, byLabelFolder));
    if (!label.empty()) return label;
  }
  return Readable(FolderName(root));
}

std::string DeviceLabel(const std::string& root) {
  return DeviceLabelFrom(root, ReadMountTable(), "/dev/disk/by-label");
}

}  // namespace tavrel
