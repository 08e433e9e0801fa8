/*
 * Runs one whole sync: the record kinds are uploaded one after another by the calling thread while
 * the blacklists come down on a second thread. Both sides write into one result, each to its own
 * part, and relay objects turn the jobs' reports into calls on the caller's port. They also share
 * a room plan, in which the uploads are announced before the download thread starts and taken off
 * before it is joined. If no thread can be started, the lists follow the records on the calling
 * thread.
 */
#include "sync/sync_run.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "config/device_layout.h"
#include "download/download_job.h"
#include "download/list_jobs.h"
#include "download/room_plan.h"
#include "upload/plain_upload_list.h"
#include "upload/record_upload.h"
#include "upload/upload_jobs.h"
#include "util/file_reader.h"

namespace tavrel {

namespace {

constexpr std::array<RecordKind, kRecordKindCount> kUploadOrder = {
    RecordKind::Car, RecordKind::Person, RecordKind::Article, RecordKind::CheckPerson,
    RecordKind::CheckCar};

// The upload job's reports of one kind, passed on as the sync port's.
class KindRelay : public UploadJobPort {
 public:
  KindRelay(SyncPort& port, RecordKind kind, KindSyncResult& result)
      : m_port(port), m_kind(kind), m_result(result) {}

  void QueryProgress(QueryCode) override {}
  void ClearList() override {}
  void InsertRowsOnTop(std::vector<ListRow>, std::vector<std::int64_t>) override {}
  void SetCount(int) override {}

  // The number is used as a running count, not as a step: with 5 records waiting, kAccepted with 3
  // sets uploaded to 3 and tells the port 3 of 5. A negative number with kFinished is left out, so
  // the last accepted count stands.
  void UploadProgress(UploadCode code, int number) override {
    if (code == UploadCode::kAccepted) {
      m_result.uploaded = number;
      m_port.RecordAccepted(m_kind, number, m_result.waiting.value_or(0));
    } else if (code == UploadCode::kFinished && number >= 0) {
      m_result.uploaded = number;
    }
  }
  void UploadStopped(const UploadOutcome& outcome) override {
    m_result.why = outcome.reason;
    if (!outcome.aboutTheRun) m_result.stoppedAt = outcome.id;
  }
  void JournalUnwritable(const std::string& path) override { m_port.JournalUnwritable(path); }
  void SettledFromJournal(const UploadOutcome& outcome) override { m_port.RecordNote(m_kind, outcome); }
  void MaybeSentTwice(const UploadOutcome& outcome) override { m_port.RecordNote(m_kind, outcome); }
  void WaitingForOtherUpload(std::optional<RecordKind> other) override {
    m_port.WaitingForOtherUpload(m_kind, other);
  }

 private:
  SyncPort& m_port;
  RecordKind m_kind;
  KindSyncResult& m_result;
};

// The list jobs' reports, passed on; each list's reason kept in its own result.
class ListRelay : public BlacklistJobPort {
 public:
  ListRelay(SyncPort& port, std::array<ListSyncResult, kBlacklists.size()>& results)
      : m_port(port), m_results(results) {}

  // The port may be called from here while the uploads call it too, so it has to take calls from
  // several threads at once.
  void OnBlacklistProgress(BlacklistProgress code, int index) override {
    m_port.ListProgress(index, code);
  }
  void OnTransferProgress(int index, std::int64_t received, std::int64_t total) override {
    m_port.ListBytes(index, received, total);
  }
  // Each list's result is written by its own job's thread alone.
  void OnBlacklistFailed(int index, const Status& why) override {
    m_results[static_cast<std::size_t>(index)].why = why;
    m_port.ListFailed(index, why);
  }

 private:
  SyncPort& m_port;
  std::array<ListSyncResult, kBlacklists.size()>& m_results;
};

Status ListingFailed(const DeviceLayout& device, RecordKind kind, QueryCode code) {
  if (code == QueryCode::kNoMemory) return Status(StatusCode::kNoMemory);
  const std::string& path = KindDatabase(device, kind);
  return Status(StatusCode::kDatabaseUnopenable)
      .WithPath(path)
      .Because(FileStatus(CheckConfinedFile(path, device.deviceRoot), path));
}

// `waiting` is not set when the listing fails, which keeps an unknown count apart from a count of
// 0. The port then hears KindFinished without KindStarted; with nothing waiting it hears neither.
void UploadKind(SyncPort& port, const DeviceLayout& device, RecordKind kind,
                std::stop_token stop, KindSyncResult& result) {
  std::vector<RecordRow> records;
  {
    // Only the ids and places are kept for the run, as the command line keeps them.
    PlainUploadList listing;
    PendingQueryJob(&listing, device, kind);
    if (listing.lastQuery() != QueryCode::kDone) {
      result.why = ListingFailed(device, kind, listing.lastQuery());
      port.KindFinished(kind, 0, result.why);
      return;
    }
    records = listing.Records();
  }
  result.waiting = static_cast<int>(records.size());
  if (records.empty()) return;
  port.KindStarted(kind, *result.waiting);
  KindRelay relay(port, kind, result);
  UploadJob(&relay, device, kind, records, stop);
  port.KindFinished(kind, result.uploaded, result.why);
}

void DownloadLists(SyncPort& port, const std::string& deviceRoot, std::stop_token stop,
                   std::array<ListSyncResult, kBlacklists.size()>& results,
                   std::shared_ptr<DeviceRoomPlan> room) {
  if (stop.stop_requested()) {
    for (ListSyncResult& result : results) result.why = Status(StatusCode::kStopped);
    return;
  }
  std::vector<int> indexes;
  for (int index = 0; index < static_cast<int>(kBlacklists.size()); ++index) {
    indexes.push_back(index);
  }
  ListRelay relay(port, results);
  BlacklistJobOptions options;
  options.room = std::move(room);
  // The jobs report to the relay on this stack, so they are waited for here. The indexes run from
  // 0 upwards without gaps, so ends[i] belongs to list i.
  const std::vector<BlacklistProgress> ends =
      ListJobs(relay, indexes, deviceRoot, stop, std::move(options)).Wait();
  for (std::size_t i = 0; i < ends.size(); ++i) results[i].end = ends[i];
}

// Takes the uploads off the room plan in its destructor, so that an exception during an upload
// does so too and lists waiting for the uploads can go on.
class RecordUploadsUnderway {
 public:
  explicit RecordUploadsUnderway(DeviceRoomPlan& room) : m_room(room) {}
  ~RecordUploadsUnderway() { m_room.Leave(DeviceRoomPlan::kRecordUploads); }
  RecordUploadsUnderway(const RecordUploadsUnderway&) = delete;
  RecordUploadsUnderway& operator=(const RecordUploadsUnderway&) = delete;

 private:
  DeviceRoomPlan& m_room;
};

}  // namespace

// A list must have reached kSucceeded, while a kind with nothing waiting passes because its reason
// is still success.
bool SyncResult::ok() const {
  for (const KindSyncResult& kind : kinds) {
    if (!kind.why.ok()) return false;
  }
  for (const ListSyncResult& list : lists) {
    if (list.end != BlacklistProgress::kSucceeded) return false;
  }
  return true;
}

SyncResult RunSync(SyncPort& port, const std::string& deviceRoot, std::stop_token stop) {
  SyncResult result;
  const DeviceLayout device = MakeDeviceLayout(deviceRoot);
  // The lists touch no record database: they come down while the records go up. The records'
  // marks write on the same device, so no list replaces its old copy in place meanwhile.
  const std::shared_ptr<DeviceRoomPlan> room = DeviceRoomPlan::Make();
  // Has to come before the thread starts; otherwise a quick list could find no uploads expected
  // and replace its old copy in place.
  room->Expect(DeviceRoomPlan::kRecordUploads);
  std::optional<std::jthread> lists;
  try {
    lists.emplace([&] { DownloadLists(port, deviceRoot, stop, result.lists, room); });
  } catch (const std::system_error&) {
    // No thread to spare: the lists wait for the records.
  }
  {
    // Left on every path, before the lists are joined: they may be waiting for it.
    const RecordUploadsUnderway underway(*room);
    // A kind that failed does not hold back the next one. After a stop, the kinds not yet begun
    // are marked as having sent nothing.
    for (RecordKind kind : kUploadOrder) {
      KindSyncResult& kindResult = result.kinds[static_cast<std::size_t>(kind)];
      if (stop.stop_requested()) {
        kindResult.why = Status(StatusCode::kStoppedNothingSent);
        continue;
      }
      UploadKind(port, device, kind, stop, kindResult);
    }
  }
  if (lists) {
    // The thread writes into `result` by reference, so it must be over before the result is
    // returned.
    lists->join();
  } else {
    DownloadLists(port, deviceRoot, stop, result.lists, room);
  }
  return result;
}

}  // namespace tavrel
