// Keeping the upload journal: the lock its writers and its upkeep share, the one move from
// where earlier versions kept it, and dropping what is older than the user keeps.
#pragma once

#include <string>

#include "util/unique_fd.h"

namespace tavrel {

// Held while a line is appended and while the journal is moved or rewritten, so that a rewrite
// never loses a line another process appends meanwhile. The lock is a file beside the journal.
class JournalLock {
 public:
  // Waits for the lock of the journal at `journalPath`. Not held when the lock file cannot be
  // made or its file system has no locks: writers then append unlocked, upkeep does nothing.
  explicit JournalLock(const std::string& journalPath);
  bool held() const { return m_fd.valid(); }

 private:
  UniqueFd m_fd;
};

// Moves the journal at `earlier` to `path` when there is none at `path` yet (across file systems
// too); false when nothing was moved.
bool MoveEarlierJournal(const std::string& earlier, const std::string& path);

// Rewrites the journal at `path` without the lines dated before `firstKeptDay` ("YYYY-MM-DD"),
// when its first dated line is. A record the server accepted and no run has settled since keeps
// its line whatever its age: without it the record would be sent again. Lines without a date
// are kept. False when nothing was dropped.
bool DropJournalLinesBefore(const std::string& path, const std::string& firstKeptDay);

// The day `days` before today, local time, as "YYYY-MM-DD".
std::string DayBeforeToday(int days);

// The journal made ready for a run and its path: its folder made, an earlier version's journal
// moved in, lines older than the days the settings keep dropped.
std::string PrepareUploadJournal();

}  // namespace tavrel
