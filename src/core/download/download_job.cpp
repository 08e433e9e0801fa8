#include "download/download_job.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "download/list_temporary.h"
#include "util/file_reader.h"

namespace tavrel {

namespace {

// Writes the fetched list beside the device file and renames it over the old copy.
bool PlaceOnDevice(int fetched, const BlacklistPaths& paths, const std::string& name,
                   std::stop_token stop) {
  ListTemporary copy = ListTemporary::Create(paths.deviceFolder, name);
  return copy.valid() && copy.CopyFrom(fetched, stop) && !stop.stop_requested() &&
         copy.RenameOver(paths.deviceFile);
}

}  // namespace

BlacklistPaths MakeBlacklistPaths(int index, const std::string& deviceRoot, const std::string& day) {
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  BlacklistPaths paths;
  paths.url = "http://" + GetDownloadIp() + ":" + GetDownloadPort() + "/" +
              GetBlacklistServerPath() + day + "/黑名单/" + name + ".txt";
  std::string folder = GetBlacklistDevicePath();
  // A folder setting written without its closing separator still names the folder.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  paths.deviceFolder = folder.empty() ? std::string() : JoinDevicePath(deviceRoot, folder);
  paths.deviceFile = paths.deviceFolder + name + ".db3";
  paths.localFolder = GetLocalDownloadDir();
  return paths;
}

BlacklistProgress BlacklistDownloadJob(BlacklistJobPort& dialog, int index,
                                       const std::string& deviceRoot, std::stop_token stop,
                                       HttpDownloadOptions fetchOptions) {
  const auto report = [&dialog, index](BlacklistProgress code) {
    dialog.OnBlacklistProgress(code, index);
    return code;
  };
  report(BlacklistProgress::kDownloading);
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  const BlacklistPaths paths = MakeBlacklistPaths(index, deviceRoot, GetTodayText());
  std::error_code ignored;
  std::filesystem::create_directories(paths.localFolder, ignored);
  // A blacklist folder that leads off the device (a link) is never written to nor swept.
  // No folder setting at all is no place for the lists (not the device's root).
  const bool onDevice = !paths.deviceFolder.empty() && FolderLiesWithin(paths.deviceFolder, deviceRoot);
  // What killed runs left, and the fixed-name local file of earlier versions.
  ::unlink((paths.localFolder + name + ".db3").c_str());
  RemoveStaleTemporaries(paths.localFolder, name);
  if (onDevice) RemoveStaleTemporaries(paths.deviceFolder, name);

  ListTemporary fetched = ListTemporary::Create(paths.localFolder, name);
  fetchOptions.stop = stop;
  if (!fetchOptions.progress) {
    fetchOptions.progress = [&dialog, index](std::int64_t received, std::int64_t total) {
      dialog.OnTransferProgress(index, received, total);
    };
  }
  if (!fetched.valid() || !HttpDownloadFile(paths.url, fetched.fd(), fetchOptions)) {
    fetched.Remove();
    return report(BlacklistProgress::kDownloadFailed);
  }
  report(BlacklistProgress::kUpdating);
  const bool placed = onDevice && PlaceOnDevice(fetched.fd(), paths, name, stop);
  report(BlacklistProgress::kCleaning);
  fetched.Remove();
  return report(placed ? BlacklistProgress::kSucceeded : BlacklistProgress::kUpdateFailed);
}

}  // namespace tavrel
