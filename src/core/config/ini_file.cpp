#include "config/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "util/file_reader.h"
#include "util/text.h"

namespace tavrel {

namespace {

// A settings file is a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxIniBytes = 4 * 1024 * 1024;

bool ReadIniFile(const std::string& path, std::string* content) {
  return ReadFileBounded(path, kMaxIniBytes, content) == FileError::kNone;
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

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t nl = content.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back({content.substr(start), std::string()});
      break;
    }
    const bool crlf = nl > start && content[nl - 1] == '\r';
    lines.push_back({content.substr(start, nl - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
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

bool IsMarkedReadOnly(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n <= 0) ok = false;
    else written += static_cast<std::size_t>(n);
  }
  ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  std::string content;
  if (!ReadIniFile(path, &content)) return std::nullopt;
  bool inSection = false;
  for (const Line& line : SplitLines(content)) {
    if (auto name = SectionOf(line.text)) {
      // The first section of that name wins, as it does for the system's own reader.
      if (inSection) return std::nullopt;
      inSection = EqualsNoCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    if (auto k = KeyOf(line.text); k && EqualsNoCase(*k, key)) return ValueOf(line.text);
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

  std::string content;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (IsMarkedReadOnly(st) || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
    if (!ReadIniFile(path, &content)) return false;
  }

  std::vector<Line> lines = SplitLines(content);
  const std::string newLine = key + "=" + value;
  const std::string eol = (!lines.empty() && lines.front().ending == "\r\n") ? "\r\n" : "\n";

  // Find the section, the key in it, and the last non-blank line of the section.
  std::optional<std::size_t> sectionAt, keyAt, lastEntryAt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i].text)) {
      if (sectionAt) break;
      if (EqualsNoCase(*name, section)) {
        sectionAt = i;
        lastEntryAt = i;
      }
      continue;
    }
    if (!sectionAt) continue;
    if (!Trim(lines[i].text).empty()) lastEntryAt = i;
    if (auto k = KeyOf(lines[i].text); k && EqualsNoCase(*k, key)) {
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
  return ReplaceFileAtomically(path, out, mode);
}

}  // namespace tavrel
