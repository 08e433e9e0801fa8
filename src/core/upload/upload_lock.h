// One upload per device database and kind at a time, across processes (the desktop program and
// the command line alike): two runs side by side would both send the records neither has marked
// yet. Runs of different kinds of one database (cars and persons share dez.db3) may go side by
// side, but each holds the database's write lock while its record is on its way: they take turns,
// record by record, instead of failing on each other's lock.
//
// The locks are open-file-description locks on one file per database, named after the database's
// folder (its identity on this machine) and its file name, in the user's runtime folder: a byte per kind, one for the turn and one
// for those waiting for it. They go with the process; the file goes with the last run that holds
// nothing in it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "util/status.h"
#include "util/unique_fd.h"

namespace tavrel {

class UploadLock {
 public:
  UploadLock() = default;
  // Releases what it holds and removes the lock file when no other run holds anything in it.
  ~UploadLock() { Release(); }
  UploadLock(UploadLock&& other) noexcept;
  UploadLock& operator=(UploadLock&& other) noexcept;
  UploadLock(const UploadLock&) = delete;
  UploadLock& operator=(const UploadLock&) = delete;

  // Takes the lock of `kind` on `device` without waiting. kLockHeldElsewhere when another run
  // holds it.
  static Status Acquire(const DeviceLayout& device, RecordKind kind, UploadLock* lock);

  // Called once a turn has been waited for `waited` and another run of ours still holds it:
  // `other` is the kind that run uploads, when it can be told.
  using WaitReport = std::function<void(std::optional<RecordKind> other)>;

  // Waits for this run's turn to write the database: at once when no other run of ours is in
  // the middle of a record; otherwise until it is done with it (its own steps are bounded),
  // letting runs that were waiting first go first. kStopped when `stop` was asked for first;
  // kDatabaseHeldByUpload when another run held its turn for half an hour. `waiting` hears,
  // once, that the wait has lasted a second. Without a lock held (a test's uploader) there are
  // no turns: success at once.
  Status TakeTurn(std::stop_token stop, const WaitReport& waiting = {});
  // The record is done: other runs may write.
  void EndTurn();

  // Whether a run other than this one holds the lock of `kind` on this lock's database.
  bool HeldElsewhere(RecordKind kind) const;

 private:
  void Release();

  UniqueFd m_fd;
  std::string m_path;
  int m_kind = -1;
  bool m_turn = false;
};

}  // namespace tavrel
