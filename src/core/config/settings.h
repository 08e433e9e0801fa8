// The PC-side settings: one INI file, read afresh at every call, no cache.
// Every getter answers the empty text for a missing file, section or key, and cuts the
// value to its width (in characters). Safe to call from any thread.
#pragma once

#include <string>

namespace tavrel {

// Folder of the running executable, ending with '/'; empty when it cannot be found.
std::string GetModuleDir();

// Settings file in use: `config.ini` beside the executable unless the process chose another
// file with UseSettingsFile (the `--config FILE` option). Call UseSettingsFile once at
// start-up, before any other thread runs.
void UseSettingsFile(const std::string& path);
std::string GetSettingsFilePath();
// Folder of the settings file, ending with '/'; the local download folder sits in it.
std::string GetSettingsDir();

// Writes the eleven keys with their defaults when no file exists at the settings path;
// an existing file is never completed or corrected. Write failures are ignored.
void EnsureDefaultSettings();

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
