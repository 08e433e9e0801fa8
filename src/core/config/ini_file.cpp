#include "config/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "util/file_reader.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace tavrel {

namespace {

// A settings file is a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxIniBytes = 4 * 1024 * 1024;
// Editors put it in front of a UTF-8 file; read as text it would hide the first section.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A new settings file gets the mode any new file of the user gets: 0666 less the umask. The
// umask is read from /proc, since asking umask(2) means changing it for every thread.
mode_t NewFileMode() {
  std::string status;
  mode_t mask = 022;
  if (ReadFileBounded("/proc/self/status", 1 << 20, &status) == FileError::kNone) {
    const std::size_t at = status.find("\nUmask:");
    if (at != std::string::npos) mask = static_cast<mode_t>(std::strtoul(status.c_str() + at + 8, nullptr, 8));
  }
  return 0666 & ~mask;
}
// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

bool ReadIniFile(const std::string& path, std::string* content) {
  return ReadFileBounded(path, kMaxIniBytes, content) == FileError::kNone;
}

std::string_view WithoutBom(std::string_view content) {
  if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  return content;
}

std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of the file, without its line end.
struct Line {
  std::string text;
  std::string ending;  // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t nl = content.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back({std::string(content.substr(start)), std::string()});
      break;
    }
    const bool crlf = nl > start && content[nl - 1] == '\r';
    lines.push_back({std::string(content.substr(start, nl - start - (crlf ? 1 : 0))),
                     crlf ? "\r\n" : "\n"});
    start = nl + 1;
  }
  return lines;
}

// The section name of a header line, or nullopt for other lines.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(std::string_view(t).substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string> KeyOf(const std::string& line) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trim(std::string_view(line).substr(0, eq));
}

std::string ValueOf(const std::string& line) {
  std::string v = Trim(std::string_view(line).substr(line.find('=') + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// No write bit at all (even root keeps off such a file), or none this user may use.
bool IsMarkedReadOnly(const std::string& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         (::access(path.c_str(), W_OK) != 0 && errno == EACCES);
}

// `content` with `key` in `section` set to `value`; every other line kept byte for byte.
std::string WithValue(std::string_view content, const std::string& section,
                      const std::string& key, const std::string& value) {
  std::vector<Line> lines = SplitLines(content);
  const std::string newLine = key + "=" + value;
  const std::string eol = (!lines.empty() && lines.front().ending == "\r\n") ? "\r\n" : "\n";

  // Find the section, the key in it, and the last non-blank line of the section.
  const std::string wantedSection = Trim(section), wantedKey = Trim(key);
  std::optional<std::size_t> sectionAt, keyAt, lastEntryAt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i].text)) {
      if (sectionAt) break;
      if (EqualsNoCase(*name, wantedSection)) {
        sectionAt = i;
        lastEntryAt = i;
      }
      continue;
    }
    if (!sectionAt) continue;
    if (!Trim(lines[i].text).empty()) lastEntryAt = i;
    if (auto k = KeyOf(lines[i].text); k && EqualsNoCase(*k, wantedKey)) {
      keyAt = i;
      break;
    }
  }

  if (keyAt) {
    lines[*keyAt].text = newLine;
  } else if (sectionAt) {
    std::size_t at = *lastEntryAt;
    if (lines[at].ending.empty()) lines[at].ending = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), Line{newLine, eol});
  } else {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({newLine, eol});
  }

  std::string out;
  out.reserve(content.size() + newLine.size() + section.size() + 8);
  for (const Line& line : lines) out += line.text + line.ending;
  return out;
}

// The file a write must change: a symlinked settings file is changed where it lives, and the
// link stays a link. nullopt for a loop of links.
std::optional<std::string> FollowLinks(std::string path) {
  namespace fs = std::filesystem;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    const fs::path at(path);
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return path;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return std::nullopt;
    path = (target.is_absolute() ? target : at.parent_path() / target).string();
  }
  return std::nullopt;
}

bool WriteAllAt(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a new file beside `path` and renames it over `path`, so readers see the old file or
// the new one, never a mix. `keep` (the old file's status) gives the owner, group and mode; a
// new file gets kNewFileMode. False, with nothing left behind, when any step fails — a folder
// that takes no new file, an owner this process cannot give.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* keep) {
  std::string temp = path + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return false;
  bool ok = WriteAllAt(fd.get(), content);
  if (keep) ok = ok && ::fchown(fd.get(), keep->st_uid, keep->st_gid) == 0;
  ok = ok && ::fchmod(fd.get(), keep ? keep->st_mode & 07777 : NewFileMode()) == 0;
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Rewrites the file itself, keeping its inode (owner, mode, links). A write that fails
// part-way puts `old` back, so the file is never left half-written.
bool RewriteInPlace(const std::string& path, std::string_view content, std::string_view old) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto put = [&fd](std::string_view bytes) {
    return WriteAllAt(fd.get(), bytes) &&
           ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(fd.get()) == 0;
  };
  if (put(content)) return fd.Close();
  put(old);
  return false;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  std::string content;
  if (!ReadIniFile(path, &content)) return std::nullopt;
  const std::string wantedSection = Trim(section), wantedKey = Trim(key);
  bool inSection = false;
  for (const Line& line : SplitLines(WithoutBom(content))) {
    if (auto name = SectionOf(line.text)) {
      // The first section of that name wins, as it does for the system's own reader.
      if (inSection) return std::nullopt;
      inSection = EqualsNoCase(*name, wantedSection);
      continue;
    }
    if (!inSection) continue;
    if (auto k = KeyOf(line.text); k && EqualsNoCase(*k, wantedKey)) return ValueOf(line.text);
  }
  return std::nullopt;
}

bool WriteIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos ||
      key.find_first_of("\r\n=[") != std::string::npos ||
      section.find_first_of("\r\n]") != std::string::npos) {
    return false;
  }
  std::lock_guard<std::mutex> lock(WriteMutex());

  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return false;
  struct stat st {};
  if (::stat(target->c_str(), &st) != 0) {
    return ReplaceFile(*target, WithValue("", section, key, value), nullptr);
  }
  if (IsMarkedReadOnly(*target, st) || !S_ISREG(st.st_mode)) return false;
  std::string old;
  if (!ReadIniFile(*target, &old)) return false;
  const std::string_view body = WithoutBom(old);
  const std::string updated =
      std::string(old, 0, old.size() - body.size()) + WithValue(body, section, key, value);

  // Renaming would split a hard-linked file from its other names.
  if (st.st_nlink == 1 && ReplaceFile(*target, updated, &st)) return true;
  return RewriteInPlace(*target, updated, old);
}

}  // namespace tavrel
