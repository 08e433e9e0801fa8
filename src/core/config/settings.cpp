#include "config/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <mutex>

#include "config/ini_file.h"
#include "util/text.h"

namespace tavrel {

namespace {

struct Key {
  const char* section;
  const char* name;
  const char* defaultValue;
  std::size_t width;
};

// In the order the defaults are written on first start.
constexpr std::array<Key, 11> kKeys = {{
    {"upload", "ip", "127.0.0.1", 19},
    {"upload", "port", "8001", 9},
    {"download", "ip", "127.0.0.1", 19},
    {"download", "port", "8007", 19},
    {"database", "dez", "Program Files\\PORVAN-CAB\\database\\dez\\dez.db3", 259},
    {"database", "check", "Program Files\\PORVAN-CAB\\database\\blacklist\\Check.db3", 259},
    {"database", "user", "Program Files\\PORVAN-CAB\\database\\dez\\user.db3", 259},
    {"config", "config", "Program Files\\PORVAN-CAB\\config\\config.xml", 259},
    {"blacklist", "server_path", "", 259},
    {"blacklist", "device_path", "Program Files\\PORVAN-CAB\\database\\blacklist\\", 259},
    {"photo", "path", "Program Files\\PORVAN-CAB\\photo\\", 259},
}};

enum KeyIndex {
  kUploadIp, kUploadPort, kDownloadIp, kDownloadPort, kDez, kCheck, kUser, kConfigXml,
  kServerPath, kDevicePath, kPhoto
};

struct SettingsLocation {
  std::mutex mutex;
  std::string path;  // empty: config.ini beside the executable
};

SettingsLocation& Location() {
  static SettingsLocation location;
  return location;
}

std::string Read(KeyIndex index) {
  const Key& key = kKeys[index];
  auto value = ReadIniValue(GetSettingsFilePath(), key.section, key.name);
  return value ? CutToChars(*value, key.width) : std::string();
}

bool Write(KeyIndex index, const std::string& value) {
  const Key& key = kKeys[index];
  return WriteIniValue(GetSettingsFilePath(), key.section, key.name, value);
}

}  // namespace

std::string GetModuleDir() {
  std::array<char, PATH_MAX + 1> buffer{};
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void UseSettingsFile(const std::string& path) {
  SettingsLocation& location = Location();
  std::lock_guard<std::mutex> lock(location.mutex);
  location.path = path;
}

std::string GetSettingsFilePath() {
  SettingsLocation& location = Location();
  {
    std::lock_guard<std::mutex> lock(location.mutex);
    if (!location.path.empty()) return location.path;
  }
  return GetModuleDir() + "config.ini";
}

std::string GetSettingsDir() {
  std::string path = GetSettingsFilePath();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void EnsureDefaultSettings() {
  const std::string path = GetSettingsFilePath();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return;
  for (const Key& key : kKeys) WriteIniValue(path, key.section, key.name, key.defaultValue);
}

std::string GetUploadIp() { return Read(kUploadIp); }
std::string GetUploadPort() { return Read(kUploadPort); }
std::string GetDownloadIp() { return Read(kDownloadIp); }
std::string GetDownloadPort() { return Read(kDownloadPort); }
std::string GetDezDbPath() { return Read(kDez); }
std::string GetCheckDbPath() { return Read(kCheck); }
std::string GetUserDbPath() { return Read(kUser); }
std::string GetConfigXmlPath() { return Read(kConfigXml); }
std::string GetBlacklistServerPath() { return Read(kServerPath); }
std::string GetBlacklistDevicePath() { return Read(kDevicePath); }
std::string GetPhotoPath() { return Read(kPhoto); }

std::string GetUploadServer() { return GetUploadIp() + ":" + GetUploadPort(); }

bool SetUploadIp(const std::string& value) { return Write(kUploadIp, value); }
bool SetUploadPort(const std::string& value) { return Write(kUploadPort, value); }
bool SetDownloadIp(const std::string& value) { return Write(kDownloadIp, value); }
bool SetDownloadPort(const std::string& value) { return Write(kDownloadPort, value); }

}  // namespace tavrel
