// The PC-side settings: one INI file, read afresh at every call, no cache.
// Every getter answers the empty text for a missing file, section or key, and cuts the
// value to its width (in characters). Safe to call from any thread.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// Folder of the running executable, ending with '/'; empty when it cannot be found.
std::string GetModuleDir();

// What decides where the settings file and the local download folder are.
struct SettingsCircumstances {
  std::string chosenFile;     // absolute path given with --config; empty when none
  std::string executableDir;  // folder of the running executable, ending with '/'
  std::string installBinDir;  // the bindir the program was built to be installed in; may be empty
  std::string configHome;     // $XDG_CONFIG_HOME, empty when unset
  std::string cacheHome;      // $XDG_CACHE_HOME, empty when unset
  std::string home;           // the user's home folder, empty when unknown
  std::string configDirs;     // $XDG_CONFIG_DIRS, empty when unset
  std::string stateHome;      // $XDG_STATE_HOME, empty when unset
  // `chosenFile` is the very file an installed program keeps for this user, however it was
  // named: it keeps the places that go with it.
  bool chosenIsUserFile = false;
};

struct SettingsPlaces {
  std::string file;         // the settings file
  std::string downloadDir;  // the local download folder, ending with '/'
  std::string journalFile;  // the upload journal
  // Where earlier versions kept the journal (beside the settings file), when that is not
  // `journalFile`; empty otherwise.
  std::string earlierJournalFile;
  bool perUser = false;     // true: folders under the user's base folders, made when missing
  // Where an administrator's defaults for a first start may be, first match wins; empty
  // unless perUser.
  std::vector<std::string> fleetFiles;
};

// The one rule. `--config FILE` wins, with the download folder beside that file, unless FILE is
// the user's own settings file, which always keeps the user's places (one journal per user,
// however the program was started). An executable
// in the install bindir is an installed program: /usr/bin is not the user's to write, so it
// keeps `tavrel/config.ini` under the XDG config home and `tavrel/download/` under the XDG
// cache home (relative or empty XDG values count as unset and fall back to ~/.config and
// ~/.cache), and its upload journal, state rather than settings, under the XDG state home
// (~/.local/state). Anything else, a build folder or a home-less installed run, keeps `config.ini`
// beside the executable and the download folder and the journal beside that.
// Only a per-user file takes fleet defaults, from `tavrel/config.ini` in each absolute folder of
// $XDG_CONFIG_DIRS (/etc/xdg when unset or empty): a build folder or a `--config` file is the
// developer's or the script's own and must not change with what an administrator installed.
SettingsPlaces ChooseSettingsPlaces(const SettingsCircumstances& circumstances);

// Settings file in use, by ChooseSettingsPlaces for this process. UseSettingsFile records the
// `--config FILE` choice; call it once at start-up, before any other thread runs.
void UseSettingsFile(const std::string& path);
std::string GetSettingsFilePath();
// Folder of the settings file, ending with '/'.
std::string GetSettingsDir();
// The local download folder, ending with '/'. A download makes it (a cache cleaner may remove
// it at any time).
std::string GetLocalDownloadDir();
// Where the upload journal is, and where earlier versions kept it (empty when the same).
struct JournalPlaces {
  std::string file;
  std::string earlierFile;
  bool ownFolder = false;  // the journal's folder is the program's own, not the settings' folder
};
JournalPlaces GetJournalPlaces();
// [journal] keep_days: how many days of upload journal are kept, from the settings file, else
// from the fleet defaults; 365 when neither has a whole number of days from 1 to 100000.
int GetJournalKeepDays();

// Writes the eleven keys with their defaults when no file exists at the settings path;
// an existing file is never completed or corrected. Write failures are ignored. For an
// installed program the missing settings folder is made first.
void EnsureDefaultSettings();
// The same at `places`, which ChooseSettingsPlaces gave. Each key takes its value from the
// first readable one of `places.fleetFiles` when that file has the key, else the built-in
// default; a fleet file never adds other keys.
void EnsureDefaultSettingsAt(const SettingsPlaces& places);

std::string GetUploadIp();             // [upload] ip, 19 characters
std::string GetUploadPort();           // [upload] port, 9 characters
std::string GetDownloadIp();           // [download] ip, 19 characters
std::string GetDownloadPort();         // [download] port, 19 characters
std::string GetDezDbPath();            // [database] dez, 259 characters
std::string GetCheckDbPath();          // [database] check, 259 characters
std::string GetUserDbPath();           // [database] user, 259 characters
std::string GetConfigXmlPath();        // [config] config, 259 characters
std::string GetBlacklistServerPath();  // [blacklist] server_path, 259 characters
std::string GetBlacklistDevicePath();  // [blacklist] device_path, 259 characters
std::string GetPhotoPath();            // [photo] path, 259 characters

// "ip:port" of the upload server; ":" when both are missing.
std::string GetUploadServer();

// Each writes one key unchanged; false when the write was refused or failed.
bool SetUploadIp(const std::string& value);
bool SetUploadPort(const std::string& value);
bool SetDownloadIp(const std::string& value);
bool SetDownloadPort(const std::string& value);

}  // namespace tavrel
