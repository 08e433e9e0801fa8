// The upload dialog's two jobs, run on worker threads with the dialog as their port.
#pragma once

#include <string>
#include <vector>

#include "upload/upload_port.h"

namespace tavrel {

// Lists the waiting records of the dialog's kind from its device, each row at the top of the
// list, and sets the count text. Reports 1 first, then 0, -1 (database not openable) or -2.
int PendingQueryJob(UploadJobPort* dialog);

// Uploads the listed records top to bottom, stopping at the first one not accepted.
// Reports 1, then (2, 0) for an empty list, or (3, k) per accepted record and (0, n) / (0, -9).
int UploadJob(UploadJobPort* dialog);

// A listed row as the list shows it: date columns in their display form.
std::vector<std::string> DisplayRow(RecordKind kind, std::vector<std::string> columns);

// "共 %d 条未上传%s".
std::string PendingCountText(int count, RecordKind kind);

// The dialog's messages for the upload job's final report.
std::string UploadResultMessage(int number, RecordKind kind);

}  // namespace tavrel
