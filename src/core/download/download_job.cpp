#include "download/download_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "download/database_image.h"
#include "download/device_room.h"
#include "download/list_temporary.h"
#include "util/folder_beneath.h"
#include "util/private_files.h"

namespace tavrel {

namespace {

std::uint64_t FileBytes(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Whether the path from the device root still leads to the open folder: a device unplugged or
// a folder moved or swapped meanwhile gets nothing written, not even where the folder went.
bool StillInPlace(int folder, const std::string& root, const std::string& subfolder) {
  const UniqueFd again = OpenFolderBeneath(root, subfolder);
  struct stat held {}, found {};
  return again && ::fstat(folder, &held) == 0 && ::fstat(again.get(), &found) == 0 &&
         held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

// Puts the fetched list in the open device folder: written beside the old copy and renamed
// over it, or, when the device has room for one copy only, in the old copy's place.
bool PlaceOnDevice(int fetched, int folder, const std::string& name, std::stop_token stop,
                   const FreeSpaceFunction& freeSpace) {
  const std::string file = name + ".db3";
  const std::uint64_t size = FileBytes(fetched);
  const DeviceRoom room = MeasureRoom(folder, file, freeSpace);
  if (!room.FitsInPlace(size)) return false;
  if (!room.FitsBeside(size)) {
    if (stop.stop_requested()) return false;
    if (::unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) return false;
    // Stopping now would leave the device without the list.
    stop = {};
  }
  // The device's copy gets the mode any new file of the user gets: the handheld reads it.
  ListTemporary copy = ListTemporary::Create(folder, name, 0644);
  return copy.valid() && copy.CopyFrom(fetched, stop) && !stop.stop_requested() &&
         copy.RenameOver(file);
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
  paths.deviceSubfolder = JoinDevicePath("", folder);
  paths.deviceFolder = folder.empty() ? std::string() : deviceRoot + paths.deviceSubfolder;
  paths.deviceFile = paths.deviceFolder + name + ".db3";
  paths.localFolder = GetLocalDownloadDir();
  return paths;
}

BlacklistProgress BlacklistDownloadJob(BlacklistJobPort& dialog, int index,
                                       const std::string& deviceRoot, std::stop_token stop,
                                       BlacklistJobOptions options) {
  const auto report = [&dialog, index](BlacklistProgress code) {
    dialog.OnBlacklistProgress(code, index);
    return code;
  };
  report(BlacklistProgress::kDownloading);
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  const BlacklistPaths paths = MakeBlacklistPaths(index, deviceRoot, GetTodayText());
  MakePrivateFolder(paths.localFolder);
  const UniqueFd local(::open(paths.localFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Opened once: a link swapped in on the way to it later cannot redirect a write. No folder
  // setting at all is no place for the lists (not the device's root).
  const UniqueFd device = paths.deviceFolder.empty()
                              ? UniqueFd()
                              : OpenFolderBeneath(deviceRoot, paths.deviceSubfolder);
  // What killed runs left, and the fixed-name local file of earlier versions.
  if (local) {
    ::unlinkat(local.get(), (name + ".db3").c_str(), 0);
    RemoveStaleTemporaries(local.get(), name);
  }
  if (device) RemoveStaleTemporaries(device.get(), name);

  // The lists name wanted persons: on this PC they are the user's alone.
  ListTemporary fetched =
      local ? ListTemporary::Create(local.get(), name, kPrivateFileMode) : ListTemporary();
  HttpDownloadOptions& fetch = options.fetch;
  fetch.stop = stop;
  if (device) fetch.maxBytes = MeasureRoom(device.get(), name + ".db3", options.freeSpace).Bound();
  // The body lands on this PC's disk first, whatever the device can or cannot say.
  if (const auto room = local ? FreeBytes(local.get()) : std::nullopt; room) {
    fetch.maxBytes = std::min(fetch.maxBytes, *room);
  }
  if (!fetch.progress) {
    fetch.progress = [&dialog, index](std::int64_t received, std::int64_t total) {
      dialog.OnTransferProgress(index, received, total);
    };
  }
  if (!fetched.valid() || !HttpDownloadFile(paths.url, fetched.fd(), fetch).ok() ||
      !IsWholeDatabase(fetched.fd())) {
    fetched.Remove();
    return report(BlacklistProgress::kDownloadFailed);
  }
  report(BlacklistProgress::kUpdating);
  const bool placed = device && StillInPlace(device.get(), deviceRoot, paths.deviceSubfolder) &&
                      PlaceOnDevice(fetched.fd(), device.get(), name, stop, options.freeSpace);
  report(BlacklistProgress::kCleaning);
  fetched.Remove();
  return report(placed ? BlacklistProgress::kSucceeded : BlacklistProgress::kUpdateFailed);
}

}  // namespace tavrel
