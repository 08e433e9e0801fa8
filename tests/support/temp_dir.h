// Per-test scratch space: a fresh temporary folder, removed with everything in it.
#pragma once

#include <string>

namespace tavrel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending with '/'.
  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + name; }

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
void MakeDirs(const std::string& path);
// Removes the tree at `path` while a job may still be adding or removing files in it (a device
// taken out mid-run); false when it is still there after many tries.
bool RemoveTreeInUse(const std::string& path);

// Points the settings store at a fresh `config.ini` in a temporary folder for one test.
class ScopedSettings {
 public:
  ScopedSettings();
  ~ScopedSettings();
  const std::string& file() const { return m_file; }
  const std::string& dir() const { return m_dir.path(); }

 private:
  TempDir m_dir;
  std::string m_file;
};

}  // namespace tavrel::test
