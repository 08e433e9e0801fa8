// The upload dialog's two jobs, run on worker threads with the dialog as their port.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "config/device_layout.h"
#include "upload/upload_port.h"

namespace tavrel {

// Lists the waiting records of `kind` on `device`, each row on top of the list, and sets the
// count text. Reports kStarted first, then kDone, kOpenFailed (the database could not be opened
// or read to the end) or kNoMemory.
int PendingQueryJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind);

// Uploads the records `ids` (the list from top to bottom) and marks or deletes each one the
// server accepts, stopping at the first one that is not settled. Reports kStarted, then
// (kNothing, 0) for no ids, or (kAccepted, k) per record and (kFinished, n) / (kFinished, -9).
// Every attempt goes to the upload journal. A stop request ends the run as a failure: a call in
// flight is cut short (that record stays waiting; the server may have it and get it again).
int UploadJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind,
              const std::vector<std::string>& ids, std::stop_token stop = {});

// A listed row as the list shows it: date columns in their display form.
ListRow DisplayRow(RecordKind kind, ListRow columns);

// "共 %d 条未上传%s".
std::string PendingCountText(int count, RecordKind kind);

// The dialog's messages for the upload job's final report.
std::string UploadResultMessage(int number, RecordKind kind);

}  // namespace tavrel
