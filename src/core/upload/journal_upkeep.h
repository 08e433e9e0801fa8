// Keeping the upload journal: the lock its writers and its upkeep share, the move from where
// earlier versions kept it, and dropping what is older than the user keeps.
#pragma once

#include <string>

#include "upload/upload_journal.h"
#include "util/unique_fd.h"

namespace tavrel {

// Held while a line is appended and while the journal is moved or rewritten, so that a rewrite
// never loses a line another process appends meanwhile. The lock is a file beside the journal.
class JournalLock {
 public:
  enum class Wait {
    kBriefly,  // a writer: a few seconds at most, then the journal counts as unwritable
    kNot,      // upkeep: skipped while anyone else holds the lock; the next run does it
  };
  JournalLock(const std::string& journalPath, Wait wait);
  bool held() const { return m_fd.valid(); }
  // The lock's file system has no locks: writers may append unlocked, as nothing can rewrite.
  bool unsupported() const { return m_unsupported; }
  // Why the lock could not be had, other than someone holding it: the errno; 0 otherwise.
  int error() const { return m_error; }

 private:
  UniqueFd m_fd;
  bool m_unsupported = false;
  int m_error = 0;
};

// Brings the journal at `earlier` into the journal at `path`, its lines first, and removes it;
// false when nothing was brought. Only when `earlier` can be removed afterwards (a journal that
// stays would be brought in again and again) and no one appends to it meanwhile.
bool MergeEarlierJournal(const std::string& earlier, const std::string& path);

// Rewrites the journal at `path` without the lines dated before `firstKeptDay` ("YYYY-MM-DD"),
// when a dated line that is not an accepted record's, near its start, is. A record the server
// accepted and no run has settled since keeps its line whatever its age: without it the record
// would be sent again. Lines without a date are kept. False when nothing was dropped.
bool DropJournalLinesBefore(const std::string& path, const std::string& firstKeptDay);

// The day `days` before today, local time, as "YYYY-MM-DD".
std::string DayBeforeToday(int days);

// The journal made ready for a run: its folder made, an earlier version's journal brought in,
// lines older than the days the settings keep dropped. An earlier journal that cannot be brought
// in now is read as well; where the journal's own folder cannot be used, the run writes beside
// the settings file, where earlier versions did.
JournalFiles PrepareUploadJournal();

}  // namespace tavrel
