// One blacklist's download job: fetch the day's file into the local download folder, put it
// on the device in place of the old copy, remove the local file, reporting each stage.
#pragma once

#include <cstdint>
#include <string>

#include "download/http_download.h"

namespace tavrel {

// What a download job needs of its dialog. Every call is made on the job's worker thread and
// returns after the dialog's thread has carried it out.
class BlacklistJobPort {
 public:
  virtual ~BlacklistJobPort() = default;
  virtual std::string DriveText() = 0;  // the device root the selector shows now
  virtual void BlacklistProgress(int code, int index) = 0;
  // Bytes received so far (total -1 when unknown); for progress displays, may be ignored.
  virtual void TransferProgress(int index, std::int64_t received, std::int64_t total) {
    (void)index, (void)received, (void)total;
  }
};

struct BlacklistPaths {
  std::string url, deviceFile, localFolder, localFile;
};

// The four paths of list `index` for `driveText`, from the settings as they are now and the
// day text `day`.
BlacklistPaths MakeBlacklistPaths(int index, const std::string& driveText, const std::string& day);

// Runs the job of list `index` (0–7). Reports 1, then -1; or 2, 3, and 0 or -2.
// The device's old copy is replaced by a rename of a file written beside it, so a failed copy
// leaves the old copy in place.
int BlacklistDownloadJob(BlacklistJobPort* dialog, int index,
                         HttpDownloadOptions fetchOptions = {});

}  // namespace tavrel
