// The upload journal read back as entries: what each attempt sent, what the server answered and
// what became of the record on the device, for finding what left a device and when. Reads the
// journal a line at a time and keeps only the entries a filter asks for.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

#include "devicedb/record_kind.h"
#include "util/status.h"

namespace tavrel {

// What the attempt did on the device, as its line says.
enum class JournalDevice { kMarked, kDeleted, kUnchanged, kAccepted };

// What the attempt came to.
enum class JournalResult {
  kAccepted,           // accepted and marked or deleted on the device
  kRefused,            // the server answered, but not "0"
  kFailed,             // "-9": not sent, or the call did not complete
  kAcceptedNotMarked,  // accepted, but the device still holds the record as waiting
};
inline constexpr std::size_t kJournalResultCount = 4;

struct JournalEntry {
  std::string time;  // "2026-12-15 08:00:01", local time, as written
  RecordKind kind = RecordKind::Car;
  std::string id;
  std::string answer;
  JournalDevice device = JournalDevice::kUnchanged;
  JournalResult result = JournalResult::kFailed;
  Status status;              // why it was not settled; success when the line gives no Status
  std::string reason;         // an earlier version's reason text, as written
  std::string unknownStatus;  // a stored Status this version cannot read, as stored
  // Sent again after a run was cut off with an earlier request of it on its way: the server may
  // hold it twice.
  bool maybeTwice = false;
};

struct JournalFilter {
  std::string firstDay, lastDay;  // "YYYY-MM-DD", both included; "" for no bound
  std::bitset<kRecordKindCount> kinds{(1u << kRecordKindCount) - 1};          // by RecordKind
  std::bitset<kJournalResultCount> results{(1u << kJournalResultCount) - 1};  // by JournalResult
};

struct JournalEntries {
  std::vector<JournalEntry> entries;  // newest first; lines of one second in reverse order
  // Lines within the filter's days (or without a day) that are no attempt this version reads (a
  // run's first line and a request's "sending" line are no attempts, and not counted).
  std::size_t unreadable = 0;
  std::size_t overlong = 0;  // lines over 1 MiB, passed over unread
};

// Reads the journal at `path` into `read`, the entries `filter` keeps. An "accepted" line (a
// record accepted before its device change) is an entry of its own only while no later line
// settles its row: then it is accepted-not-marked; once settled, the settling line is the
// record's entry. Nor is it one once the line of the attempt that carried it follows (the mark
// failed after the answer): that line is the attempt's one entry, with its reason. Lines dated outside the filter's days are not looked into beyond what settling
// needs, so memory grows with the entries kept, not with the journal. An error when the journal
// cannot be opened (kFileMissing when there is none yet) or read to its end; `read` then holds
// what was read before.
Status ReadJournalEntries(const std::string& path, const JournalFilter& filter,
                          JournalEntries* read);

}  // namespace tavrel
