// The end-of-shift routine in one step: every kind's waiting records uploaded and, meanwhile, the
// day's blacklists put on the device, by the same jobs the upload and download dialogs run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "devicedb/record_kind.h"
#include "upload/record_upload.h"
#include "download/blacklists.h"
#include "util/status.h"

namespace tavrel {

// What a sync run tells its window. Upload reports are made on the thread that runs RunSync, one
// kind after another; list reports on each list's own thread, several lists at once and beside
// the upload reports, so a port must take calls from several threads at a time. No method may
// block: apply the report or post it and return; reports of one kind, or of one list, come in
// the order they were made.
class SyncPort {
 public:
  virtual ~SyncPort() = default;

  // The upload of `kind` began with `waiting` records listed.
  virtual void KindStarted(RecordKind kind, int waiting) = 0;
  // `accepted` of the kind's `waiting` records are accepted and settled on the device.
  virtual void RecordAccepted(RecordKind kind, int accepted, int waiting) = 0;
  // The kind is done: `uploaded` records went up; `why` is success when all did, otherwise why
  // it stopped. Also reported, without KindStarted, for a kind whose records could not be listed.
  virtual void KindFinished(RecordKind kind, int uploaded, const Status& why) = 0;
  // The upload journal at `path` could not be written; reported at most once per kind.
  virtual void JournalUnwritable(const std::string& path) { (void)path; }
  // A record of `kind` was settled without a second send, or sent again after a run was cut
  // off with it on its way (UploadJobPort's SettledFromJournal and MaybeSentTwice).
  virtual void RecordNote(RecordKind kind, const UploadOutcome& outcome) {
    (void)kind, (void)outcome;
  }
  // The upload of `kind` waits while another upload of ours (of `other`, when known) holds the
  // device's database.
  virtual void WaitingForOtherUpload(RecordKind kind, std::optional<RecordKind> other) {
    (void)kind, (void)other;
  }

  // List `index` of kBlacklists entered state `code`.
  virtual void ListProgress(int index, BlacklistProgress code) = 0;
  // Body bytes of list `index` received so far (total -1 when the server did not say). May be
  // frequent; a port may coalesce them.
  virtual void ListBytes(int index, std::int64_t received, std::int64_t total) {
    (void)index, (void)received, (void)total;
  }
  // Why list `index` failed; reported just before its final failure code.
  virtual void ListFailed(int index, const Status& why) { (void)index, (void)why; }
};

struct KindSyncResult {
  std::optional<int> waiting;  // records listed when the kind's turn came; none when not listed
  int uploaded = 0;
  std::string stoppedAt;  // the record the kind stopped at, when a record of its own stopped it
  Status why;             // success when every waiting record went up (or none waited)
};

struct ListSyncResult {
  std::optional<BlacklistProgress> end;  // the job's final code; none when it was not started
  Status why;                            // success when the list is on the device
};

struct SyncResult {
  std::array<KindSyncResult, kRecordKindCount> kinds;    // indexed by RecordKind
  std::array<ListSyncResult, kBlacklists.size()> lists;  // in the order of kBlacklists

  // Every kind uploaded whole and every list on the device.
  bool ok() const;
};

// Runs the routine for the device at `deviceRoot` (ending with '/'), with the settings as they
// are now. The kinds go in the order car, person, article, check-person, check-car, each listed
// by PendingQueryJob and uploaded by UploadJob with its journal, lock and safety rules: a kind
// stops at its first record that is not settled, and the next kind goes on. Beside them, from
// the start, the eight lists are fetched at once, each by BlacklistDownloadJob on a thread of
// its own, so the run takes about as long as the longer of the two.
// A stop request lets the record in flight finish as UploadJob does and starts no further kind
// and no list not started yet; lists on their way stop at once, the device keeping its old
// copies. A device that goes away meanwhile fails each step left with its own reason. Returns
// once every thread it started has ended. Blocks: run it on a worker thread.
SyncResult RunSync(SyncPort& port, const std::string& deviceRoot, std::stop_token stop = {});

}  // namespace tavrel
