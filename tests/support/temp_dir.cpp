/*
 * Gives tests a private folder and small file helpers, and ScopedSettings builds on TempDir to
 * keep a settings file in such a folder. Writing throws on a failure it sees, while clean-up
 * swallows errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/settings.h"

namespace tavrel::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so `pattern` holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the folder's write permission away, and removing its entries needs it
  // back.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool PathExists(const std::string& path) { return std::filesystem::exists(path); }

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

bool RemoveTreeInUse(const std::string& path) {
  for (int tries = 0; tries < 100 && std::filesystem::exists(path); ++tries) {
    std::error_code racing;  // a file that went between the listing and its removal
    std::filesystem::remove_all(path, racing);
  }
  // Asked afresh, as the last try may have succeeded.
  return !std::filesystem::exists(path);
}

// m_dir is declared before m_file, so the folder exists when the path is built.
ScopedSettings::ScopedSettings() : m_file(m_dir.File("config.ini")) { UseSettingsFile(m_file); }

ScopedSettings::~ScopedSettings() { UseSettingsFile(""); }

}  // namespace tavrel::test
