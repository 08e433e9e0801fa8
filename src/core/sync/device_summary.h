// The device at a glance: how many records of each kind wait for upload, and how old the
// device's copy of each blacklist is. Reads only: the databases are opened read-only and
// nothing on the device is created or changed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "devicedb/sqlite_db.h"
#include "download/blacklists.h"
#include "util/status.h"

namespace tavrel {

struct WaitingCount {
  int count = 0;  // the rows the kind's listing would show; 0 when `why` is a failure
  Status why;     // success, or why the count could not be read (database missing, locked, damaged)
};

struct ListCopy {
  bool present = false;  // a regular file where the download job puts the list
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
  // Modified on the day given to SummarizeDevice, local time, and a database by its header.
  bool today = false;
};

struct DeviceSummary {
  std::array<WaitingCount, kRecordKindCount> waiting;  // indexed by RecordKind
  std::array<ListCopy, kBlacklists.size()> lists;      // in the order of kBlacklists
};

// Summarises the device of `device`. `today` is the local day ("yyyymmdd", as GetTodayText
// gives it) that a list must have been modified on to count as today's. Each database is read
// in one read transaction, waiting out a lock for `busyWait` at most; the counts cost one
// COUNT(*) each, however many records wait. A database that is missing, off the device, locked
// or damaged gives its kinds a failure, never a count of 0; a table the database does not hold
// counts 0, as its listing shows it. Blocks on the device's storage: call it off the UI thread.
DeviceSummary SummarizeDevice(const DeviceLayout& device, const std::string& today,
                              std::chrono::milliseconds busyWait = kDefaultBusyWait);

}  // namespace tavrel
