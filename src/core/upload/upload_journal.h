// The upload journal: one JSON line per record attempt, from the desktop program and the
// command line alike, so that what reached the server and what the device says can always be
// told apart afterwards, and so that a record the server has is never sent again unnoticed. Lines
// are appended whole (one write, O_APPEND), so runs side by side never tear each other's lines.
// A run that cannot write it sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "devicedb/record_kind.h"
#include "util/status.h"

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
// its row ("row":…), which ends the trust in its "accepted" line; the line of an attempt whose
// request went out names it as "call":…, which ends its "sending" line; one that may have
// reached the server a second time says "duplicate":"possible".
std::string JournalLine(const std::string& localTime, RecordKind kind, const UploadOutcome& outcome);

// Appends the attempt's line; kJournalUnwritable or kJournalBusy when the journal cannot be
// written.
Status AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome);

// {"time":…,"kind":…,"run":"started"}: the first line of every upload run, which is not sent
// unless it can be written.
std::string RunStartedLine(const std::string& localTime, RecordKind kind);
Status AppendRunStarted(const std::string& path, RecordKind kind);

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
  // What names its row alone (all but the digest).
  std::string RowKey() const;
};

// {"time":…,"kind":…,"id":…,"rowid":…,"answer":"0","device":"accepted","digest":…,"row":…,
// "key":…}, and "duplicate":"possible" when `maybeTwice`: an earlier request of the record was
// cut off on its way.
std::string AcceptedLine(const std::string& localTime, const AcceptedRecord& record,
                         bool maybeTwice = false);

// {"time":…,"kind":…,"id":…,"rowid":…,"sending":<row key>,"digest":…}: written before the
// record's request goes out (a plain append, not synced), so that a run killed while the request
// was on its way leaves the next run knowing the server may have it.
std::string SendingLine(const std::string& localTime, const AcceptedRecord& record);

// What a journal line says about a row, found without parsing the line. `row` is set by an
// accepted record's line (with `accepted` and the `key` of what was accepted) and by a settled
// record's line; `call` by a "sending" line (with `sending`) and by the line of an attempt whose
// request went out. All empty for other lines.
struct JournalRowMention {
  std::string_view time;  // "YYYY-MM-DD HH:MM:SS" as the line begins with it
  std::string_view row;
  bool accepted = false;
  std::string_view key;  // accepted lines only
  std::string_view call;
  bool sending = false;
  bool runStarted = false;  // a run's first line, no attempt
  bool maybeTwice = false;  // "duplicate":"possible"
};
JournalRowMention MentionedRow(std::string_view line);

// What the journal says of one kind's records: which documents a server accepted (settled on the
// device since or not), and which rows were on their way when a run was cut off.
class UploadHistory {
 public:
  // Reads it from the journals, the one also read first; nothing from a journal that is missing
  // or unreadable.
  static UploadHistory Load(const JournalFiles& journal, RecordKind kind);

  // When a server accepted this very record (same row, same document): its accepted line's time;
  // nullopt when none did.
  std::optional<std::string> AcceptedAt(const AcceptedRecord& record) const;
  // Whether the record's row is still waiting for the mark of an accepted line.
  bool Unsettled(const AcceptedRecord& record) const {
    const auto found = m_unsettled.find(record.RowKey());
    return found != m_unsettled.end() && found->second == record.Key();
  }
  // Whether a request of the record's row went out and no answer of it was ever written (a run
  // killed while it was on its way), since the row was last accepted.
  bool Interrupted(const AcceptedRecord& record) const {
    return m_interrupted.count(record.RowKey()) > 0;
  }
  // Whether the accepted line of this very record says the server may hold it twice.
  bool AcceptedTwice(const AcceptedRecord& record) const {
    return m_acceptedTwice.count(record.Key()) > 0;
  }

  // Writes the record's accepted line to the journal at `path` (and remembers it).
  Status Append(const std::string& path, const AcceptedRecord& record, bool maybeTwice = false);
  // Writes the record's "sending" line.
  Status AppendSending(const std::string& path, const AcceptedRecord& record);
  // The record's row was marked or deleted.
  void Settled(const AcceptedRecord& record);

 private:
  void Remember(const JournalRowMention& mention);

  std::unordered_map<std::string, std::string> m_unsettled;  // row key → accepted record's key
  std::unordered_map<std::string, std::string> m_accepted;   // accepted record's key → its time
  std::unordered_set<std::string> m_open;         // rows whose last request has no answer yet
  std::unordered_set<std::string> m_interrupted;  // rows a request of which was cut off
  std::unordered_set<std::string> m_acceptedTwice;  // keys of records accepted a second time
};

}  // namespace tavrel
