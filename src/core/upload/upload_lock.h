// One upload per device database and kind at a time, across processes (the desktop program and
// the command line alike): two runs side by side would both send the records neither has marked
// yet. The lock is an flock on a file named after the database's identity (device and inode, so
// every path to it meets the same lock) in the user's runtime folder; it goes with the process.
#pragma once

#include <string>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "util/status.h"
#include "util/unique_fd.h"

namespace tavrel {

class UploadLock {
 public:
  // Takes the lock of `kind` on `device` without waiting. kLockHeldElsewhere when another run
  // holds it.
  static Status Acquire(const DeviceLayout& device, RecordKind kind, UploadLock* lock);

 private:
  UniqueFd m_fd;
};

}  // namespace tavrel
