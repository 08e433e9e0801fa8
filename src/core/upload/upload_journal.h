// The upload journal: one JSON line per record attempt, from the desktop program and the
// command line alike, so that what reached the server and what the device says can always be
// told apart afterwards. Lines are appended whole (one write, O_APPEND), so runs side by side
// never tear each other's lines. The journal is an aid: failing to write it never fails an upload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "devicedb/record_kind.h"

namespace tavrel {

struct UploadOutcome;

// The journal a run writes, and a journal it also reads: one an earlier version kept that could
// not be brought in yet, whose accepted records must not be sent again either.
struct JournalFiles {
  JournalFiles(const char* file = "") : file(file) {}
  JournalFiles(std::string file, std::string alsoRead = {})
      : file(std::move(file)), alsoRead(std::move(alsoRead)) {}
  std::string file;      // "" for none
  std::string alsoRead;  // "" for none
};

// The line of one attempt: {"time":"2026-12-15 08:00:01","kind":"car","id":"…","rowid":"7",
// "answer":"0","device":"marked"|"deleted"|"unchanged","status":"{\"code\":…}"} and a line
// feed: "status" (why it was not settled, as StatusToJson writes it) only when it failed.
// Lines of earlier versions carry a "reason" text instead. A settled record's line also names
// its row ("row":…), which ends the trust in its "accepted" line.
std::string JournalLine(const std::string& localTime, RecordKind kind, const UploadOutcome& outcome);

// Appends the attempt's line; false when the journal cannot be written.
bool AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome);

// A record the server has accepted, as it was sent: written to the journal the moment the
// answer "0" arrives, before the device's mark is committed, so that a run killed in between
// leaves the next run able to settle the record instead of sending it a second time.
struct AcceptedRecord {
  RecordKind kind = RecordKind::Car;
  std::string server;    // "address:port" of the service that accepted it
  std::string deviceId;  // the device identity the record was sent with
  std::int64_t rowid = 0;
  std::string id;
  std::string digest;  // DocumentDigest of the request that carried it

  // What names it in the journal: a digest of all of the above.
  std::string Key() const;
  // What names its row alone (all but the digest): a run looks at the document's digest only
  // for rows the journal names, and otherwise works it out while the record is on its way.
  std::string RowKey() const;
};

// {"time":…,"kind":…,"id":…,"rowid":…,"answer":"0","device":"accepted","digest":…,"row":…,
// "key":…}
std::string AcceptedLine(const std::string& localTime, const AcceptedRecord& record);

// What a journal line says about a row: an accepted record's line names the row and the key of
// what was accepted; a settled record's line names the row alone. `row` is empty for other lines.
struct JournalRowMention {
  std::string_view row;
  bool accepted = false;
  std::string_view key;  // accepted lines only
};
JournalRowMention MentionedRow(std::string_view line);

// The records of one kind the journal says a server accepted and no run has settled since.
// Once settled, a record is trusted no more: if it waits again (a device restored from a copy),
// it is sent again.
class AcceptedRecords {
 public:
  // Reads them from the journals, the one also read first; none from a journal that is missing
  // or unreadable.
  static AcceptedRecords Load(const JournalFiles& journal, RecordKind kind);

  bool Contains(const AcceptedRecord& record) const {
    const auto found = m_unsettled.find(record.RowKey());
    return found != m_unsettled.end() && found->second == record.Key();
  }
  // Whether the journal names the row of `record` at all; its digest is not looked at.
  bool NamesRow(const AcceptedRecord& record) const {
    return m_unsettled.count(record.RowKey()) > 0;
  }
  // Writes the record's line to the journal at `path` (and remembers it); false when the
  // journal cannot be written.
  bool Append(const std::string& path, const AcceptedRecord& record);
  // The record's row was marked or deleted.
  void Settled(const AcceptedRecord& record) { m_unsettled.erase(record.RowKey()); }

 private:
  std::unordered_map<std::string, std::string> m_unsettled;  // row key → accepted record's key
};

}  // namespace tavrel
