#include "upload/record_upload.h"

#include "devicedb/record_loaders.h"
#include "devicedb/record_schema.h"
#include "service/service_calls.h"
#include "upload/payload_json.h"

#include <new>

namespace tavrel {

namespace {

UploadOutcome NotSent(const std::string& id, const std::string& why, const Status& status) {
  return {id, kCallFailedResult, false, false, why + status.ToString()};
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

RecordUploader::RecordUploader(DeviceLayout device, RecordKind kind, std::string server,
                               std::stop_token stop)
    : m_device(std::move(device)), m_kind(kind), m_server(std::move(server)),
      m_stop(std::move(stop)) {}

const std::string& RecordUploader::CheckpointId() {
  if (!m_checkpointId) m_checkpointId = ReadDeviceCheckpointId(m_device);
  return *m_checkpointId;
}

std::optional<std::int64_t> RecordUploader::RowidHint(const std::string& id) {
  if (!m_waitingRows) m_waitingRows = WaitingRowsById(m_device, m_kind);
  const auto found = m_waitingRows->find(id);
  if (found == m_waitingRows->end() || found->second.empty()) return std::nullopt;
  return found->second.front();
}

void RecordUploader::Forget(const RecordRow& row) {
  if (!m_waitingRows) return;
  const auto found = m_waitingRows->find(row.id);
  if (found == m_waitingRows->end()) return;
  std::erase(found->second, row.rowid);
}

UploadOutcome RecordUploader::Upload(const std::string& id) {
  try {
    return WithRecordType(m_kind, [&](auto type) {
      return UploadAs<typename decltype(type)::type>(id);
    });
  } catch (const std::bad_alloc&) {
    // A photo too large for this machine's memory stops the run, not the program.
    return {id, kCallFailedResult, false, false, "内存不足，记录未上传"};
  }
}

template <class Record>
UploadOutcome RecordUploader::UploadAs(const std::string& id) {
  using Schema = RecordSchema<Record>;
  if (!m_writableChecked) {
    if (Status writable = CheckDatabaseWritable(KindDatabase(m_device, m_kind), m_device.deviceRoot);
        !writable.ok()) {
      return NotSent(id, "设备数据库不可写，未上传：", writable);
    }
    m_writableChecked = true;
  }
  LoadedRecord<Record> loaded;
  if (Status read = LoadRecord(m_device, id, CheckpointId(), &loaded, RowidHint(id)); !read.ok()) {
    return NotSent(id, "记录未能读取，未上传：", read);
  }
  Forget(loaded.row);  // whatever happens to it now, it is not the next row of this id
  std::string deviceId;
  if (Status read = ReadDeviceImei(m_device.userDb, &deviceId, m_device.deviceRoot); !read.ok()) {
    return NotSent(id, "设备标识未能读取，未上传：", read);
  }
  const ServiceOperation* operation = FindServiceOperation(FactsOf(m_kind).operation);
  const std::string& companyId = loaded.record.*Schema::kCompanyIdField;
  if (Status built = m_writer.Write(*operation, companyId, deviceId, &loaded); !built.ok()) {
    return NotSent(id, "照片未能读取，未上传：", built);
  }

  const UploadCallOutcome call =
      PostUploadEnvelope(*operation, m_server, m_writer.envelope(), m_stop);
  UploadOutcome outcome{id, call.result, true, false, ""};
  if (!call.failure.empty()) {
    outcome.reason = "服务器未完成调用：" + call.failure;
    return outcome;
  }
  if (call.result != kAcceptedResult) {
    outcome.reason = call.result.empty() ? "服务器未接受该记录，返回空结果"
                                         : "服务器未接受该记录，返回 \"" + call.result + "\"";
    return outcome;
  }
  const std::string& dbPath = KindDatabase(m_device, m_kind);
  const std::string& root = m_device.deviceRoot;
  const Status settled = IsCheckKind(m_kind) ? DeleteCheckRecord(m_kind, dbPath, loaded.row, root)
                                             : MarkUploaded(m_kind, dbPath, loaded.row, root);
  if (!settled.ok()) {
    outcome.reason = std::string(IsCheckKind(m_kind)
                                     ? "记录已上传到服务器，但未能从设备上删除："
                                     : "记录已上传到服务器，但未能在设备上标记为已上传：") +
                     settled.ToString();
    return outcome;
  }
  outcome.settled = true;
  return outcome;
}

std::string UploadCarRecord(const std::string& server, const DeviceLayout& device,
                            const std::string& id) {
  return RecordUploader(device, RecordKind::Car, server).Upload(id).answer;
}
std::string UploadPersonRecord(const std::string& server, const DeviceLayout& device,
                               const std::string& id) {
  return RecordUploader(device, RecordKind::Person, server).Upload(id).answer;
}
std::string UploadArticleRecord(const std::string& server, const DeviceLayout& device,
                                const std::string& id) {
  return RecordUploader(device, RecordKind::Article, server).Upload(id).answer;
}
std::string UploadCheckPersonRecord(const std::string& server, const DeviceLayout& device,
                                    const std::string& id) {
  return RecordUploader(device, RecordKind::CheckPerson, server).Upload(id).answer;
}
std::string UploadCheckCarRecord(const std::string& server, const DeviceLayout& device,
                                 const std::string& id) {
  return RecordUploader(device, RecordKind::CheckCar, server).Upload(id).answer;
}

Status BuildRecordDocument(const DeviceLayout& device, RecordKind kind, const std::string& id,
                           std::string* document) {
  try {
    return BuildDocumentOf(device, kind, id, document);
  } catch (const std::bad_alloc&) {
    return Status::Error("not enough memory for the record's photos");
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
