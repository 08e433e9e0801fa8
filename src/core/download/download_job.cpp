#include "download/download_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "download/blacklists.h"

namespace tavrel {

namespace {

// Copies `from` to `to`, flushed to the medium. False on any failure; `to` is then removed.
bool CopyFileSynced(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Puts `localFile` on the device as `deviceFile`: written beside it under a temporary name,
// then renamed over the old copy, so the device never goes without a list.
bool ReplaceDeviceFile(const std::string& localFile, const std::string& deviceFile) {
  const std::string temporary = deviceFile + ".part";
  ::unlink(temporary.c_str());
  if (!CopyFileSynced(localFile, temporary)) return false;
  if (std::rename(temporary.c_str(), deviceFile.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

BlacklistPaths MakeBlacklistPaths(int index, const std::string& driveText, const std::string& day) {
  const std::string name = kBlacklists[static_cast<std::size_t>(index)].name;
  BlacklistPaths paths;
  paths.url = "http://" + GetDownloadIp() + ":" + GetDownloadPort() + "/" +
              GetBlacklistServerPath() + day + "/黑名单/" + name + ".txt";
  paths.deviceFile = JoinDevicePath(driveText, GetBlacklistDevicePath() + name + ".db3");
  paths.localFolder = GetLocalDownloadDir();
  paths.localFile = paths.localFolder + name + ".db3";
  return paths;
}

int BlacklistDownloadJob(BlacklistJobPort* dialog, int index, HttpDownloadOptions fetchOptions) {
  dialog->BlacklistProgress(kDownloading, index);
  const BlacklistPaths paths = MakeBlacklistPaths(index, dialog->DriveText(), GetTodayText());
  ::mkdir(paths.localFolder.c_str(), 0755);
  ::unlink(paths.localFile.c_str());

  if (!fetchOptions.progress) {
    fetchOptions.progress = [dialog, index](std::int64_t received, std::int64_t total) {
      dialog->TransferProgress(index, received, total);
    };
  }
  if (!HttpDownloadFile(paths.url, paths.localFile, fetchOptions)) {
    dialog->BlacklistProgress(kDownloadFailed, index);
    return 0;
  }
  dialog->BlacklistProgress(kUpdating, index);
  const bool placed = ReplaceDeviceFile(paths.localFile, paths.deviceFile);
  dialog->BlacklistProgress(kCleaning, index);
  ::unlink(paths.localFile.c_str());
  dialog->BlacklistProgress(placed ? kSucceeded : kUpdateFailed, index);
  return 0;
}

}  // namespace tavrel
