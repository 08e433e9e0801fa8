// Sending one record to the web service and settling it on the device: marked uploaded (kinds
// 0–2) or deleted (kinds 3–4), exactly the row that was sent. The change is made in a write
// transaction before the record leaves and committed only on the answer "0", so a device that
// cannot take it is found before anything is sent, and an accepted record goes to the upload
// journal before the commit, so that a run killed in between never makes the next run send it
// again. A record that could not be read is not sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <stop_token>
#include <string>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "devicedb/upload_store.h"
#include "service/tcp_stream.h"
#include "upload/upload_journal.h"
#include "upload/upload_lock.h"
#include "util/task_thread.h"
#include "upload/upload_request.h"

namespace tavrel {

struct UploadOutcome {
  std::string id;
  std::int64_t rowid = 0;
  // "0" accepted; "-9" not sent, or the call did not complete; any other text: the server's
  // refusal ("" for a nil or missing result).
  std::string answer;
  bool sent = false;         // the request reached the point of being sent
  // Sent whole, but no answer came (time-out, closed, cut): the server may have the record.
  bool fateUnknown = false;
  bool settled = false;      // accepted, and marked or deleted on the device
  bool fromJournal = false;  // accepted by an earlier run: settled now without being sent again
  // fromJournal: when the server accepted it; `settledBefore` when the device had been marked for
  // it since (a database put back from a copy) rather than left waiting by a run cut off.
  std::string acceptedAt;
  bool settledBefore = false;
  // Sent again after a run was cut off while an earlier request of it was on its way: the
  // server may hold it twice.
  bool maybeTwice = false;
  Status reason;             // why not settled; success when settled
  bool aboutTheRun = false;  // the reason concerns the whole run (a stop, another run), not the record
  std::string rowKey;        // the row's key in the journal (AcceptedRecord::RowKey), once known
};

// What became of the record at `row`, so far: `answer`, nothing else yet.
UploadOutcome OutcomeOf(const RecordRow& row, std::string answer, Status reason = {});

// What a run hands its uploader beside the device and the server.
struct UploadRunContext {
  std::stop_token cut;  // ends a call in flight at once (its record then stays waiting,
                        // though the server may have it)
  std::stop_token stop;  // ends a wait for the database between records
  // The run's lock: runs of other kinds of the same database take turns with this one.
  UploadLock* lock = nullptr;
  UploadLock::WaitReport waiting;  // a turn has been waited for a second
};

// Uploads the records of one kind from one device, one at a time, on one thread. What a run
// can keep it opens once: the database, the device identity, the checkpoint identifier, what the
// journal says of the kind's records and one request buffer.
class RecordUploader {
 public:
  // `server` is "address:port", read once per run by the caller; `journal` the upload journal
  // (none: nothing is written, nothing recalled; for tests).
  RecordUploader(DeviceLayout device, RecordKind kind, std::string server, JournalFiles journal,
                 UploadRunContext context = {});

  // Uploads the waiting record at `row`. A call once begun is waited for, answer and mark,
  // unless `cut` is asked for. Before it goes out, the journal hears that it is on its way; a
  // record whose line cannot be written is not sent (kJournalUnwritable, about the run).
  // `next`, the record the run sends after it, has its request prepared while this one is on
  // its way; it is used only if, in its own turn, its row and photos are still as they were.
  UploadOutcome Upload(const RecordRow& row, const RecordRow* next = nullptr);

  // The journal could not be written for an accepted record.
  bool journalFailed() const { return m_journalFailed; }

 private:
  // What a run keeps, opened at its first record; the outcome when that fails.
  std::optional<UploadOutcome> OpenRun(const RecordRow& row);
  // A record's request written ahead, by the helper thread, while the record before it was on
  // its way.
  struct Prepared {
    virtual ~Prepared() = default;
    RecordRow row;
    std::vector<PhotoStamp> photos;  // its photos as they were when they were read
    std::vector<std::string> photoDigests;  // their bytes, where the stamps cannot tell
    Status built;                    // success: the idle writer holds its request
    std::string digest;
  };
  template <class Record>
  struct PreparedAs : Prepared {
    Record record;
  };

  template <class Record>
  UploadOutcome UploadAs(const RecordRow& row, const RecordRow* next);
  template <class Record>
  UploadOutcome UploadInTurn(const RecordRow& row, const RecordRow* next);
  // Writes the request of `loaded` into the current writer, or takes the one prepared for it;
  // its digest in `digest`.
  template <class Record>
  Status WriteRequest(LoadedRecord<Record>* loaded, std::string* digest);
  template <class Record>
  void Prepare(const RecordRow& next);
  UploadOutcome Settle(UploadOutcome outcome, const AcceptedRecord& accepted);

  DeviceLayout m_device;
  RecordKind m_kind;
  std::string m_server;
  JournalFiles m_journal;
  UploadRunContext m_context;
  bool m_open = false;
  bool m_journalFailed = false;
  UploadStore m_store;
  std::string m_deviceId;
  std::string m_checkpointId;
  RootFolder m_root;
  std::optional<UploadHistory> m_history;
  // Two request buffers: one on its way, one being prepared for the record after it.
  UploadRequestWriter m_writers[2];
  int m_current = 0;
  std::unique_ptr<Prepared> m_prepared;  // read and replaced on this thread only after m_helper.Wait()
  TcpConnector m_connections;  // the server's address, looked up once for the run
  TaskThread m_helper;  // last: done with the writers and m_prepared before they go
};

// The JSON document the waiting record `id` of `kind` would be sent as (photos included); an
// error when it cannot be read.
Status BuildRecordDocument(const DeviceLayout& device, RecordKind kind, const std::string& id,
                           std::string* document);

}  // namespace tavrel
