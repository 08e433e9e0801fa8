#include "upload/record_upload.h"

#include "devicedb/record_loaders.h"
#include "devicedb/record_schema.h"
#include "service/service_calls.h"
#include "upload/payload_json.h"
#include "util/document_digest.h"

#include <memory>
#include <new>

namespace tavrel {

namespace {

// Whether a call that failed this way may have left the whole request with the server: it
// failed while its answer was awaited (or was cut off then).
bool MayHaveArrived(const Status& failure) {
  switch (failure.code()) {
    case StatusCode::kAnswerTimedOut:
    case StatusCode::kAnswerClosed:
    case StatusCode::kAnswerFailed:
    case StatusCode::kEndedBeforeAnswer:
    case StatusCode::kEndedInBody:
    case StatusCode::kStopped:
      return true;
    default:
      return false;
  }
}

// Blanks and control characters alone name no handheld: such an identity is as good as none.
bool TracesADevice(const std::string& identity) {
  for (const unsigned char c : identity) {
    if (c > ' ' && c != 0x7f) return true;
  }
  return false;
}

UploadOutcome NotSent(const RecordRow& row, StatusCode why, Status cause) {
  return OutcomeOf(row, kCallFailedResult, Status(why).Because(std::move(cause)));
}

template <class Record>
std::string BuildDocument(const Record& record);
template <>
std::string BuildDocument(const CarRecord& r) { return BuildCarJson(r); }
template <>
std::string BuildDocument(const PersonRecord& r) { return BuildPersonJson(r); }
template <>
std::string BuildDocument(const ArticleRecord& r) { return BuildArticleJson(r); }
template <>
std::string BuildDocument(const CheckPersonRecord& r) { return BuildCheckPersonJson(r); }
template <>
std::string BuildDocument(const CheckCarRecord& r) { return BuildCheckCarJson(r); }

Status BuildDocumentOf(const DeviceLayout& device, RecordKind kind, const std::string& id,
                       std::string* document);

}  // namespace

UploadOutcome OutcomeOf(const RecordRow& row, std::string answer, Status reason) {
  UploadOutcome outcome;
  outcome.id = row.id;
  outcome.rowid = row.rowid;
  outcome.answer = std::move(answer);
  outcome.reason = std::move(reason);
  return outcome;
}

RecordUploader::RecordUploader(DeviceLayout device, RecordKind kind, std::string server,
                               JournalFiles journal, UploadRunContext context)
    : m_device(std::move(device)), m_kind(kind), m_server(std::move(server)),
      m_journal(std::move(journal)), m_context(std::move(context)) {}

std::optional<UploadOutcome> RecordUploader::OpenRun(const RecordRow& row) {
  if (Status opened = m_store.Open(m_device, m_kind); !opened.ok()) {
    return NotSent(row, StatusCode::kNotSentDatabaseUnwritable, opened);
  }
  // A record no handheld can be traced to is no police record: without the device's identity
  // nothing of it is sent.
  const Status identity = ReadDeviceImei(m_device.userDb, &m_deviceId, m_device.deviceRoot);
  if (!identity.ok() || !TracesADevice(m_deviceId)) {
    UploadOutcome outcome = NotSent(row, StatusCode::kDeviceIdentityMissing, identity);
    outcome.aboutTheRun = true;
    return outcome;
  }
  m_checkpointId = ReadDeviceCheckpointId(m_device);
  m_root = RootFolder(m_device.deviceRoot);
  m_history = UploadHistory::Load(m_journal, m_kind);
  m_open = true;
  return std::nullopt;
}

UploadOutcome RecordUploader::Upload(const RecordRow& row, const RecordRow* next) {
  try {
    if (!m_open) {
      if (std::optional<UploadOutcome> failed = OpenRun(row)) return *failed;
    }
    return WithRecordType(m_kind, [&](auto type) {
      return UploadAs<typename decltype(type)::type>(row, next);
    });
  } catch (const std::bad_alloc&) {
    // A photo too large for this machine's memory stops the run, not the program.
    m_store.Rollback();
    if (m_context.lock) m_context.lock->EndTurn();
    return OutcomeOf(row, kCallFailedResult, Status(StatusCode::kNotSentNoMemory));
  }
}

template <class Record>
UploadOutcome RecordUploader::UploadAs(const RecordRow& row, const RecordRow* next) {
  // Runs of the database's other kinds hold its write lock while a record of theirs is on its
  // way: this one waits its turn rather than fail on theirs.
  if (m_context.lock) {
    if (Status turn = m_context.lock->TakeTurn(m_context.stop, m_context.waiting); !turn.ok()) {
      UploadOutcome outcome = OutcomeOf(row, kCallFailedResult, std::move(turn));
      outcome.aboutTheRun = true;
      return outcome;
    }
  }
  UploadOutcome outcome = UploadInTurn<Record>(row, next);
  m_store.Rollback();  // nothing is left open between records, whatever the path
  if (m_context.lock) m_context.lock->EndTurn();
  return outcome;
}

template <class Record>
UploadOutcome RecordUploader::UploadInTurn(const RecordRow& row, const RecordRow* next) {
  // Read, changed and sent under one write lock: the row cannot change between its read and its
  // mark, and the mark is undone unless the server accepts the record.
  if (Status begun = m_store.Begin(); !begun.ok()) {
    return NotSent(row, StatusCode::kNotSentMarkUnwritable, begun);
  }
  LoadedRecord<Record> loaded;
  if (Status read = LoadRecordAt(m_store.db(), m_device, m_root, row, m_checkpointId, &loaded);
      !read.ok()) {
    return NotSent(row, StatusCode::kNotSentRecordUnreadable, read);
  }
  if (Status changed = m_store.SettleRow(loaded.row); !changed.ok()) {
    return NotSent(row,
                   changed.code() == StatusCode::kMarkReachedOtherRows
                       ? StatusCode::kNotSentMarkRefused
                       : StatusCode::kNotSentMarkUnwritable,
                   changed);
  }
  std::string digest;
  if (Status built = WriteRequest(&loaded, &digest); !built.ok()) {
    return NotSent(row, StatusCode::kNotSentPhotoUnreadable, built);
  }
  const AcceptedRecord accepted{m_kind, m_server, m_deviceId, row.rowid, row.id, digest};
  if (const std::optional<std::string> at = m_history->AcceptedAt(accepted)) {
    // This very document went up before: an earlier run was ended before its mark, or the
    // device's database was put back from a copy made before the mark.
    UploadOutcome outcome = OutcomeOf(row, kAcceptedResult);
    outcome.fromJournal = true;
    outcome.acceptedAt = *at;
    outcome.settledBefore = !m_history->Unsettled(accepted);
    // The run it was accepted in was ended before it could say so.
    outcome.maybeTwice = !outcome.settledBefore && m_history->AcceptedTwice(accepted);
    return Settle(std::move(outcome), accepted);
  }
  UploadOutcome outcome = OutcomeOf(row, kCallFailedResult);
  outcome.rowKey = accepted.RowKey();
  outcome.maybeTwice = m_history->Interrupted(accepted);
  if (!m_journal.file.empty()) {
    if (Status noted = m_history->AppendSending(m_journal.file, accepted); !noted.ok()) {
      outcome.reason = std::move(noted);
      outcome.aboutTheRun = true;
      return outcome;
    }
  }

  // The next record's request is written while this one is on its way.
  if (next) Prepare<Record>(*next);
  const ServiceOperation* operation = FindServiceOperation(FactsOf(m_kind).operation);
  const UploadCallOutcome call = PostUploadEnvelope(
      *operation, m_server, m_writers[m_current].envelope(), m_context.cut, &m_connections);
  outcome.answer = call.result;
  outcome.sent = true;
  if (!call.failure.ok() || call.result != kAcceptedResult) {
    if (!call.failure.ok()) {
      outcome.fateUnknown = MayHaveArrived(call.failure);
      outcome.reason = Status(StatusCode::kCallIncomplete).Because(call.failure);
    } else if (call.result.empty()) {
      outcome.reason = Status(StatusCode::kServerRefusedEmpty);
    } else {
      outcome.reason = Status(StatusCode::kServerRefused).WithAnswer(call.result);
    }
    return outcome;
  }
  if (!m_journal.file.empty() &&
      !m_history->Append(m_journal.file, accepted, outcome.maybeTwice).ok()) {
    m_journalFailed = true;
  }
  return Settle(std::move(outcome), accepted);
}

template <class Record>
Status RecordUploader::WriteRequest(LoadedRecord<Record>* loaded, std::string* digest) {
  m_helper.Wait();
  const std::unique_ptr<Prepared> prepared = std::move(m_prepared);
  // Written ahead from the very row and photos it holds now: sent as it was written. Where the
  // photos' times cannot tell a rewrite, their bytes do.
  const auto samePhotos = [&prepared, loaded] {
    const std::vector<PhotoStamp> stamps = StampsOf(loaded->photos);
    if (prepared->photos != stamps) return false;
    return StampsTellRewrites(stamps) || prepared->photoDigests == PhotoDigests(loaded->photos);
  };
  if (prepared && prepared->built.ok() && prepared->row.rowid == loaded->row.rowid &&
      prepared->row.id == loaded->row.id &&
      static_cast<const PreparedAs<Record>&>(*prepared).record == loaded->record && samePhotos()) {
    m_current = 1 - m_current;
    *digest = prepared->digest;
    return {};
  }
  const ServiceOperation* operation = FindServiceOperation(FactsOf(m_kind).operation);
  const std::string& companyId = loaded->record.*RecordSchema<Record>::kCompanyIdField;
  UploadRequestWriter& writer = m_writers[m_current];
  if (Status built = writer.Write(*operation, companyId, m_deviceId, loaded); !built.ok()) {
    return built;
  }
  *digest = writer.digest();
  return {};
}

template <class Record>
void RecordUploader::Prepare(const RecordRow& next) {
  auto loaded = std::make_shared<LoadedRecord<Record>>();
  // Read inside this record's transaction, like any read of the run; a row that cannot be read
  // now is read again, and said why, in its own turn.
  if (!LoadRecordAt(m_store.db(), m_device, m_root, next, m_checkpointId, loaded.get()).ok()) {
    return;
  }
  auto prepared = std::make_unique<PreparedAs<Record>>();
  prepared->row = loaded->row;
  prepared->record = loaded->record;
  prepared->photos = StampsOf(loaded->photos);
  prepared->built = Status(StatusCode::kNoMemory);
  Prepared* target = prepared.get();
  m_prepared = std::move(prepared);
  const ServiceOperation* operation = FindServiceOperation(FactsOf(m_kind).operation);
  UploadRequestWriter* writer = &m_writers[1 - m_current];
  const bool digestPhotos = !StampsTellRewrites(target->photos);
  m_helper.Run([operation, writer, loaded, target, digestPhotos, deviceId = m_deviceId] {
    try {
      if (digestPhotos) target->photoDigests = PhotoDigests(loaded->photos);
      const std::string& companyId = loaded->record.*RecordSchema<Record>::kCompanyIdField;
      target->built = writer->Write(*operation, companyId, deviceId, loaded.get());
      if (target->built.ok()) target->digest = writer->digest();
    } catch (const std::bad_alloc&) {
      target->built = Status(StatusCode::kNoMemory);  // written again, or not, in its turn
    }
  });
}

UploadOutcome RecordUploader::Settle(UploadOutcome outcome, const AcceptedRecord& accepted) {
  outcome.rowKey = accepted.RowKey();
  if (Status committed = m_store.Commit(); !committed.ok()) {
    outcome.reason = Status(IsCheckKind(m_kind) ? StatusCode::kSentNotDeleted
                                                : StatusCode::kSentNotMarked)
                         .Because(std::move(committed));
    return outcome;
  }
  outcome.settled = true;
  m_history->Settled(accepted);
  return outcome;
}

Status BuildRecordDocument(const DeviceLayout& device, RecordKind kind, const std::string& id,
                           std::string* document) {
  try {
    return BuildDocumentOf(device, kind, id, document);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kNoMemory);
  }
}

namespace {

Status BuildDocumentOf(const DeviceLayout& device, RecordKind kind, const std::string& id,
                       std::string* document) {
  return WithRecordType(kind, [&](auto type) {
    using Record = typename decltype(type)::type;
    LoadedRecord<Record> loaded;
    Status read = LoadRecord(device, id, ReadDeviceCheckpointId(device), &loaded);
    if (read.ok()) read = ReadPhotoTexts(&loaded);
    if (read.ok()) *document = BuildDocument(loaded.record);
    return read;
  });
}

}  // namespace

}  // namespace tavrel
