// One blacklist's download job: fetch the day's file into the local download folder, put it
// on the device in place of the old copy, remove the local file, reporting each stage.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "download/blacklists.h"
#include "download/device_room.h"
#include "download/http_download.h"
#include "download/room_plan.h"
#include "util/status.h"

namespace tavrel {

// What a download job tells its dialog. Everything the job needs from the dialog (the list,
// the device root) is handed to it at the start; the dialog keeps its working controls
// disabled while the job runs, so none of it can change.
class BlacklistJobPort {
 public:
  virtual ~BlacklistJobPort() = default;

  // List `index` entered state `code`. Called on the job's worker thread; applied there or
  // posted to the dialog's thread, in the order made, never waiting on it. After a final code
  // the job calls the port no more.
  virtual void OnBlacklistProgress(BlacklistProgress code, int index) = 0;

  // Body bytes of list `index` received so far (total -1 when the server did not say), while
  // it is being fetched. Called on the job's worker thread inside the transfer; must not
  // block: post it and return. Reports may be coalesced or dropped.
  virtual void OnTransferProgress(int index, std::int64_t received, std::int64_t total) {
    (void)index, (void)received, (void)total;
  }

  // Why list `index` failed; called on the job's worker thread just before its final failure
  // code (kDownloadFailed or kUpdateFailed), at most once per job. Must not block.
  virtual void OnBlacklistFailed(int index, const Status& why) { (void)index, (void)why; }
};

struct BlacklistPaths {
  std::string url, deviceFolder, deviceFile, localFolder;
  std::string deviceSubfolder;  // deviceFolder below the device root, '/'-separated
};

struct BlacklistJobOptions {
  HttpDownloadOptions fetch;  // its stop token and maximum size are the job's own
  // Asked for the free space of the device's list folder; tests stand in a small device.
  FreeSpaceFunction freeSpace = FreeBytes;
  // The room plan the lists of the run share on this device; none: the list is a run of its own.
  std::shared_ptr<DeviceRoomPlan> room;
};

// The paths of list `index` on the device under `deviceRoot`, from the settings as they are
// now and the day text `day`. Its files in `localFolder` get unique names when a job runs.
BlacklistPaths MakeBlacklistPaths(int index, const std::string& deviceRoot, const std::string& day);

// Runs the job of list `index` (0–7) for the device at `deviceRoot` (ending with '/') and
// answers its final code. Reports 1, then -1; or 1, 2, 3, and 0 or -2. Each run fetches into a
// file of its own and puts it on the device by renaming a synced copy written beside the old
// one, so the device holds either its old copy or one whole body, whatever other runs of the
// same list do meanwhile. The device's list folder is opened once, with no link followed from
// the device root, and every step on the device works in that open folder; if the path no
// longer leads to it when the list is to be placed (device gone, folder moved), the job ends
// with -2 and writes nothing.
// A fetch fails (-1, the old copy untouched) when its body is not a whole SQLite database (its
// header and size, then SQLite's look at every page) or grows past what the device can take: its
// free space plus the old copy. Once fetched, the list asks the run's room plan how it may go on
// the device: beside the old copy (written there while SQLite looks at its pages, and renamed
// over the old copy only once they pass), or, once every other list of the run is placed, in its
// place (the old copy removed once the pages have passed, then the new one copied; if that copy
// fails (-2) the device holds no copy until a later run succeeds); when neither fits any more,
// the job ends with -2 and the old copy stays. 2 is reported when the old copy is about to be
// replaced, or when the placing ended without that.
// A stop request ends the job early with -1 (during the fetch) or -2 (waiting for room, or during
// a copy beside the old one); the old copy is kept and no temporary is left. A copy in place of
// the old one runs to its end.
// Before -1 or -2 the port hears why: the fetch's own failure, kNotADatabase, kDeviceFull (the
// list's size, as far as known, and what the device can give it: its free space and the old
// copy), kDeviceFolderGone, kDeviceWriteFailed, kStopped, or a code of the local folder.
BlacklistProgress BlacklistDownloadJob(BlacklistJobPort& dialog, int index,
                                       const std::string& deviceRoot, std::stop_token stop = {},
                                       BlacklistJobOptions options = {});

}  // namespace tavrel
