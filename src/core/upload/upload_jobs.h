// The upload dialog's two jobs, run on worker threads with the dialog as their port.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "config/device_layout.h"
#include "upload/upload_port.h"

namespace tavrel {

// Lists the waiting records of `kind` on `device`, each row on top of the list, and gives the
// count. Reports kStarted first, then kDone, kOpenFailed (the database could not be opened
// or read to the end) or kNoMemory.
int PendingQueryJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind);

// Uploads the listed `rows` (the list from top to bottom) and marks or deletes each one the
// server accepts, stopping at the first one that is not settled. Reports kStarted, then
// (kNothing, 0) for no rows, or (kAccepted, k) per record and (kFinished, n) / (kFinished, -9).
// Every attempt goes to the upload journal. Only one run uploads a device's records of a kind
// at a time; another fails at once without sending. A stop request ends the run as a failure
// once the record in flight has its answer and its mark (cut short a minute after the stop at
// the latest).
int UploadJob(UploadJobPort* dialog, const DeviceLayout& device, RecordKind kind,
              const std::vector<RecordRow>& rows, std::stop_token stop = {});

// The listing statement of `kind` with the rowid of each row as one more, last column.
std::string ListingWithRowid(RecordKind kind);

// A listed row as the list shows it: date columns in their display form.
ListRow DisplayRow(RecordKind kind, ListRow columns);

}  // namespace tavrel
