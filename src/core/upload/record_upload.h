// Sending one record to the web service and, when the server answers exactly "0", marking it
// uploaded (kinds 0–2) or deleting it (kinds 3–4) on the device — exactly the row that was sent.
// A record that could not be read is not sent; a mark or delete that did not take effect is a
// failure, since the record then waits on the device although the server has it.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "upload/upload_request.h"

namespace tavrel {

struct UploadOutcome {
  std::string id;
  // "0" accepted; "-9" not sent, or the call did not complete; any other text: the server's
  // refusal ("" for a nil or missing result).
  std::string answer;
  bool sent = false;     // the request reached the point of being sent
  bool settled = false;  // accepted, and marked or deleted on the device
  std::string reason;    // why not settled, for people; "" when settled
};

// Uploads the records of one kind from one device, one at a time, on one thread. Reads the
// checkpoint identifier once (at the first record) and keeps one request buffer for all records.
class RecordUploader {
 public:
  // `server` is "address:port", read once per run by the caller.
  // `stop` ends a call in flight at once; the record then stays waiting.
  RecordUploader(DeviceLayout device, RecordKind kind, std::string server,
                 std::stop_token stop = {});

  UploadOutcome Upload(const std::string& id);

 private:
  template <class Record>
  UploadOutcome UploadAs(const std::string& id);
  const std::string& CheckpointId();
  std::optional<std::int64_t> RowidHint(const std::string& id);
  void Forget(const RecordRow& row);

  DeviceLayout m_device;
  RecordKind m_kind;
  std::string m_server;
  std::stop_token m_stop;
  std::optional<std::string> m_checkpointId;
  bool m_writableChecked = false;
  // Where the waiting rows sit, read once at the first record.
  std::optional<std::unordered_map<std::string, std::vector<std::int64_t>>> m_waitingRows;
  UploadRequestWriter m_writer;
};

// One record with its own uploader: the answer text.
std::string UploadCarRecord(const std::string& server, const DeviceLayout& device,
                            const std::string& id);
std::string UploadPersonRecord(const std::string& server, const DeviceLayout& device,
                               const std::string& id);
std::string UploadArticleRecord(const std::string& server, const DeviceLayout& device,
                                const std::string& id);
std::string UploadCheckPersonRecord(const std::string& server, const DeviceLayout& device,
                                    const std::string& id);
std::string UploadCheckCarRecord(const std::string& server, const DeviceLayout& device,
                                 const std::string& id);

// The JSON document the record `id` of `kind` would be sent as (photos included); an error
// when it cannot be read.
Status BuildRecordDocument(const DeviceLayout& device, RecordKind kind, const std::string& id,
                           std::string* document);

}  // namespace tavrel
