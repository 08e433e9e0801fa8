/*
 * Decides where the settings file, the download folder and the journal live, fills a new settings
 * file with defaults, and reads and writes single values. CurrentPlaces gathers the environment,
 * the program's folder and the path given to UseSettingsFile; ChooseSettingsPlaces turns them into
 * paths without touching the system. The value getters and setters look up their row in kKeys and
 * work out the file anew on each call, so a changed file or location shows at the next call. The
 * one piece of changeable state held here is the chosen path, kept behind a mutex.
 */
#include "config/settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "config/ini_file.h"
#include "util/private_files.h"
#include "util/text.h"

// The build passes the bindir the program is installed in; without it no run counts as installed.
#ifndef TAVREL_INSTALL_BINDIR
#define TAVREL_INSTALL_BINDIR ""
#endif

namespace tavrel {

namespace {

// The width limits what Read returns, in characters as CutToChars counts them; Write does not
// apply it.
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

constexpr const char* kJournalName = "upload-journal.jsonl";

// These values index kKeys, so both lists must keep the same order: kDez is 4, and row 4 of the
// table is "database"/"dez". A row added to one needs its partner at the same place in the other.
enum KeyIndex {
  kUploadIp, kUploadPort, kDownloadIp, kDownloadPort, kDez, kCheck, kUser, kConfigXml,
  kServerPath, kDevicePath, kPhoto
};

// The path may be read or changed only with the mutex held.
struct SettingsLocation {
  std::mutex mutex;
  std::string path;  // empty: no --config, the rule decides
};

// A local static is built on first use, and by one thread only, so there is no start-up order to
// respect.
SettingsLocation& Location() {
  static SettingsLocation location;
  return location;
}

// "/" comes back empty; callers append "/" again, which restores the root folder.
std::string WithoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// "/a/b.ini" gives "/a/". A bare "b.ini" gives "./", so names appended to the result stay in the
// working folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// An XDG base folder ending with '/': the variable when it is absolute (the XDG rules say to
// ignore a relative one), else `fallback` in the home folder; empty when neither is known.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* fallback) {
  // A home of "/home/u/" with the fallback ".config/" gives "/home/u/.config/"; the fallback has
  // to bring its own closing slash.
  if (!variable.empty() && variable.front() == '/') return WithoutTrailingSlashes(variable) + "/";
  if (!home.empty() && home.front() == '/') return WithoutTrailingSlashes(home) + "/" + fallback;
  return {};
}

// Unset and empty variables look the same to callers. The null test is needed because a string
// cannot be built from a null pointer.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // Started without HOME (a service, a bare su): the password entry still knows it.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit, so a fixed size takes over.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is reported as success with a null result, so both are tested. pw_dir
  // points into the buffer and is copied before the buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    home = found->pw_dir;
  }
  return home;
}

// Whether two paths name one file: the same file where both are there, the same text otherwise.
bool SameFile(const std::string& a, const std::string& b) {
  // stat follows links, so a link to the file counts as the file. Inode numbers are unique only
  // within one file system, hence the device is compared too.
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return a == b;
}

SettingsPlaces CurrentPlaces() {
  SettingsCircumstances circumstances;
  {
    // The path is copied under the lock, which is released at the closing brace, before the
    // environment, password and file lookups below.
    SettingsLocation& location = Location();
    std::lock_guard<std::mutex> lock(location.mutex);
    circumstances.chosenFile = location.path;
  }
  circumstances.executableDir = GetModuleDir();
  circumstances.installBinDir = TAVREL_INSTALL_BINDIR;
  circumstances.configHome = Environment("XDG_CONFIG_HOME");
  circumstances.cacheHome = Environment("XDG_CACHE_HOME");
  circumstances.configDirs = Environment("XDG_CONFIG_DIRS");
  circumstances.stateHome = Environment("XDG_STATE_HOME");
  circumstances.home = HomeFolder();
  if (!circumstances.chosenFile.empty()) {
    const std::string userBase =
        BaseFolder(circumstances.configHome, circumstances.home, ".config/");
    // Naming the per-user file explicitly must not move the download folder and journal beside it,
    // so ChooseSettingsPlaces is told to treat this like an installed run.
    circumstances.chosenIsUserFile =
        !userBase.empty() && SameFile(circumstances.chosenFile, userBase + "tavrel/config.ini");
  }
  return ChooseSettingsPlaces(circumstances);
}

// `tavrel/config.ini` in each folder of an XDG_CONFIG_DIRS value, in its order. The XDG rules:
// relative folders are ignored, and an unset or empty value means /etc/xdg.
std::vector<std::string> FleetFiles(const std::string& configDirs) {
  std::vector<std::string> files;
  std::size_t start = 0;
  // "/etc/a:b:/opt/c/" yields the files under "/etc/a" and "/opt/c"; "b" is relative and is
  // dropped.
  while (start <= configDirs.size()) {
    std::size_t colon = configDirs.find(':', start);
    if (colon == std::string::npos) colon = configDirs.size();
    const std::string folder = configDirs.substr(start, colon - start);
    if (!folder.empty() && folder.front() == '/') {
      files.push_back(WithoutTrailingSlashes(folder) + "/tavrel/config.ini");
    }
    start = colon + 1;
  }
  // Only an empty value brings in the standard folder; one holding nothing but relative folders
  // yields an empty list.
  if (configDirs.empty()) files.push_back("/etc/xdg/tavrel/config.ini");
  return files;
}

// A file this process may read; one it may not is passed over, as if it were not there.
std::string FirstReadableFile(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    struct stat st {};
    const bool regular = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && ::access(file.c_str(), R_OK) == 0) return file;
  }
  return {};
}

// A whole number of days from 1 to 100000.
std::optional<int> DaysIn(const std::optional<std::string>& value) {
  // Six characters are enough for 100000 and keep the sum below from overflowing. The length is
  // tested before the digits, so "0000030" is refused although it means 30.
  if (!value || value->empty() || value->size() > 6) return std::nullopt;
  int days = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + (c - '0');
  }
  if (days < 1 || days > 100000) return std::nullopt;
  return days;
}

// A missing file, section or key reads as an empty string, not as the default in kKeys; defaults
// reach callers only once EnsureDefaultSettingsAt has written them.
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
  // readlink adds no terminating zero, so the string is built from the returned length.
  // "/usr/bin/tavrel" gives "/usr/bin/"; a failure gives an empty string, which makes the settings
  // path a relative "config.ini" for a run that is not installed.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  std::string exe(buffer.data(), static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// A chosen file that is not the user's own comes first, then the per-user folders for an installed
// run, then the program's own folder. The first and last cases meet at the end, where the download
// folder and journal are placed beside the settings file.
SettingsPlaces ChooseSettingsPlaces(const SettingsCircumstances& circumstances) {
  SettingsPlaces places;
  if (!circumstances.chosenFile.empty() && !circumstances.chosenIsUserFile) {
    places.file = circumstances.chosenFile;
  } else {
    // An empty bindir has to be excluded first: with the slash added it would become "/" and match
    // a program lying in the root folder. The comparison is of text, so a bindir reached through a
    // link does not match.
    const bool installed =
        circumstances.chosenIsUserFile ||
        (!circumstances.installBinDir.empty() &&
         circumstances.executableDir == WithoutTrailingSlashes(circumstances.installBinDir) + "/");
    const std::string configBase =
        BaseFolder(circumstances.configHome, circumstances.home, ".config/");
    // With neither an absolute XDG_CONFIG_HOME nor a home folder there is no per-user place, and
    // even an installed run uses the file beside the program.
    if (installed && !configBase.empty()) {
      const std::string cacheBase =
          BaseFolder(circumstances.cacheHome, circumstances.home, ".cache/");
      places.file = configBase + "tavrel/config.ini";
      const std::string stateBase =
          BaseFolder(circumstances.stateHome, circumstances.home, ".local/state/");
      // The cache and state bases can be unknown while the config base is known, for example with
      // only XDG_CONFIG_HOME set and no home; both then fall back to the config base.
      places.downloadDir = (cacheBase.empty() ? configBase : cacheBase) + "tavrel/download/";
      places.journalFile = (stateBase.empty() ? configBase : stateBase) + "tavrel/" + kJournalName;
      places.earlierJournalFile = configBase + "tavrel/" + kJournalName;
      // When the state base fell back to the config base both names are one file, and the present
      // journal must not also be listed as an earlier one.
      if (places.earlierJournalFile == places.journalFile) places.earlierJournalFile.clear();
      places.perUser = true;
      places.fleetFiles = FleetFiles(circumstances.configDirs);
      return places;
    }
    places.file = circumstances.executableDir + "config.ini";
  }
  places.downloadDir = FolderOf(places.file) + "download/";
  places.journalFile = FolderOf(places.file) + kJournalName;
  return places;
}

// An empty path returns the choice to the rule. Values already read are not affected, so call this
// before the first read or write that should use the file.
void UseSettingsFile(const std::string& path) {
  SettingsLocation& location = Location();
  std::lock_guard<std::mutex> lock(location.mutex);
  location.path = path;
}

std::string GetSettingsFilePath() { return CurrentPlaces().file; }

std::string GetSettingsDir() { return FolderOf(GetSettingsFilePath()); }

std::string GetLocalDownloadDir() {
  return CurrentPlaces().downloadDir;
}

JournalPlaces GetJournalPlaces() {
  SettingsPlaces places = CurrentPlaces();
  // This has to be worked out before the return line, which moves journalFile out of places. It is
  // true when state and config folders differ, and false when the journal lies beside the settings
  // file.
  const bool ownFolder = FolderOf(places.journalFile) != FolderOf(places.file);
  return {std::move(places.journalFile), std::move(places.earlierJournalFile), ownFolder};
}

int GetJournalKeepDays() {
  const SettingsPlaces places = CurrentPlaces();
  std::vector<std::string> files = {places.file};
  if (const std::string fleet = FirstReadableFile(places.fleetFiles); !fleet.empty()) {
    files.push_back(fleet);
  }
  // The user's file is asked before the fleet file, and a value DaysIn refuses counts as absent:
  // "0" in the first and "90" in the second give 90. With no usable value in either, the answer is
  // 365.
  for (const std::string& file : files) {
    if (const auto days = DaysIn(ReadIniValue(file, "journal", "keep_days"))) return *days;
  }
  return 365;
}

void EnsureDefaultSettings() { EnsureDefaultSettingsAt(CurrentPlaces()); }

void EnsureDefaultSettingsAt(const SettingsPlaces& places) {
  // WriteIniValue creates the file but not its folder, so a per-user folder has to be there before
  // the loop below.
  if (places.perUser) MakeFoldersForOwner(FolderOf(places.file));
  const std::string& path = places.file;
  struct stat st {};
  // lstat looks at the name itself, so even a dangling link counts as an existing file and is left
  // alone. An existing file is not topped up with keys it lacks.
  if (::lstat(path.c_str(), &st) == 0) return;
  const std::string fleet = FirstReadableFile(places.fleetFiles);
  for (const Key& key : kKeys) {
    std::optional<std::string> value;
    if (!fleet.empty()) value = ReadIniValue(fleet, key.section, key.name);
    // A key that is present but empty in the fleet file still replaces the default; only a missing
    // one falls back. The first write creates the file and later ones extend it.
    WriteIniValue(path, key.section, key.name, value.value_or(key.defaultValue));
  }
}

// Each getter reads the file again, so two calls may straddle an edit; a job that needs consistent
// values should read them once and keep them.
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

// The setters do not check that the text is an address or a port; false means WriteIniValue
// refused it, as it does for a line break, or could not write the file.
bool SetUploadIp(const std::string& value) { return Write(kUploadIp, value); }
bool SetUploadPort(const std::string& value) { return Write(kUploadPort, value); }
bool SetDownloadIp(const std::string& value) { return Write(kDownloadIp, value); }
bool SetDownloadPort(const std::string& value) { return Write(kDownloadPort, value); }

}  // namespace tavrel
