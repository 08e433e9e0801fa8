#include "upload/record_upload.h"

#include "devicedb/record_loaders.h"
#include "devicedb/record_schema.h"
#include "service/service_calls.h"
#include "upload/payload_json.h"
#include "util/document_digest.h"

#include <future>
#include <new>
#include <system_error>

namespace tavrel {

namespace {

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
                               JournalFiles journal, std::stop_token cut)
    : m_device(std::move(device)), m_kind(kind), m_server(std::move(server)),
      m_journal(std::move(journal)), m_cut(std::move(cut)) {}

std::optional<UploadOutcome> RecordUploader::OpenRun(const RecordRow& row) {
  if (Status opened = m_store.Open(m_device, m_kind); !opened.ok()) {
    return NotSent(row, StatusCode::kNotSentDatabaseUnwritable, opened);
  }
  if (Status read = ReadDeviceImei(m_device.userDb, &m_deviceId, m_device.deviceRoot); !read.ok()) {
    return NotSent(row, StatusCode::kNotSentIdentityUnreadable, read);
  }
  m_checkpointId = ReadDeviceCheckpointId(m_device);
  m_root = RootFolder(m_device.deviceRoot);
  m_accepted = AcceptedRecords::Load(m_journal, m_kind);
  m_open = true;
  return std::nullopt;
}

UploadOutcome RecordUploader::Upload(const RecordRow& row) {
  try {
    if (!m_open) {
      if (std::optional<UploadOutcome> failed = OpenRun(row)) return *failed;
    }
    return WithRecordType(m_kind, [&](auto type) {
      return UploadAs<typename decltype(type)::type>(row);
    });
  } catch (const std::bad_alloc&) {
    // A photo too large for this machine's memory stops the run, not the program.
    m_store.Rollback();
    return OutcomeOf(row, kCallFailedResult, Status(StatusCode::kNotSentNoMemory));
  }
}

template <class Record>
UploadOutcome RecordUploader::UploadAs(const RecordRow& row) {
  using Schema = RecordSchema<Record>;
  // Read, changed and sent under one write lock: the row cannot change between its read and its
  // mark, and the mark is undone unless the server accepts the record.
  if (Status begun = m_store.Begin(); !begun.ok()) {
    return NotSent(row, StatusCode::kNotSentMarkUnwritable, begun);
  }
  LoadedRecord<Record> loaded;
  if (Status read = LoadRecordAt(m_store.db(), m_device, m_root, row, m_checkpointId, &loaded);
      !read.ok()) {
    m_store.Rollback();
    return NotSent(row, StatusCode::kNotSentRecordUnreadable, read);
  }
  if (Status changed = m_store.SettleRow(loaded.row); !changed.ok()) {
    m_store.Rollback();
    return NotSent(row,
                   changed.code() == StatusCode::kMarkReachedOtherRows
                       ? StatusCode::kNotSentMarkRefused
                       : StatusCode::kNotSentMarkUnwritable,
                   changed);
  }
  const ServiceOperation* operation = FindServiceOperation(FactsOf(m_kind).operation);
  const std::string& companyId = loaded.record.*Schema::kCompanyIdField;
  if (Status built = m_writer.Write(*operation, companyId, m_deviceId, &loaded); !built.ok()) {
    m_store.Rollback();
    return NotSent(row, StatusCode::kNotSentPhotoUnreadable, built);
  }
  AcceptedRecord accepted{m_kind, m_server, m_deviceId, row.rowid, row.id, ""};
  std::future<std::string> digest;
  if (m_accepted->NamesRow(accepted)) {
    accepted.digest = DocumentDigest(m_writer.envelope());
    if (m_accepted->Contains(accepted)) {
      // An earlier run had this very record accepted and was ended before its mark: settle it.
      UploadOutcome outcome = OutcomeOf(row, kAcceptedResult);
      outcome.fromJournal = true;
      return Settle(std::move(outcome), accepted);
    }
  } else {
    // Only the journal's line needs it, once the answer is in: worked out meanwhile.
    try {
      digest = std::async(std::launch::async, [envelope = m_writer.envelope()] {
        return DocumentDigest(envelope);
      });
    } catch (const std::system_error&) {
      accepted.digest = DocumentDigest(m_writer.envelope());  // no thread to spare
    }
  }

  const UploadCallOutcome call =
      PostUploadEnvelope(*operation, m_server, m_writer.envelope(), m_cut, &m_connections);
  if (digest.valid()) accepted.digest = digest.get();
  UploadOutcome outcome = OutcomeOf(row, call.result);
  outcome.sent = true;
  if (!call.failure.ok() || call.result != kAcceptedResult) {
    m_store.Rollback();
    if (!call.failure.ok()) {
      outcome.reason = Status(StatusCode::kCallIncomplete).Because(call.failure);
    } else if (call.result.empty()) {
      outcome.reason = Status(StatusCode::kServerRefusedEmpty);
    } else {
      outcome.reason = Status(StatusCode::kServerRefused).WithAnswer(call.result);
    }
    return outcome;
  }
  if (!m_journal.file.empty() && !m_accepted->Append(m_journal.file, accepted)) m_journalFailed = true;
  return Settle(std::move(outcome), accepted);
}

UploadOutcome RecordUploader::Settle(UploadOutcome outcome, const AcceptedRecord& accepted) {
  if (Status committed = m_store.Commit(); !committed.ok()) {
    outcome.reason = Status(IsCheckKind(m_kind) ? StatusCode::kSentNotDeleted
                                                : StatusCode::kSentNotMarked)
                         .Because(std::move(committed));
    return outcome;
  }
  outcome.settled = true;
  outcome.journalRow = accepted.RowKey();
  m_accepted->Settled(accepted);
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
