// What the query and upload jobs need of their upload dialog. Every call is made on the job's
// worker thread and returns only after the dialog's thread has carried it out, so only that
// thread touches the dialog. The GUI dialog, the CLI and the tests implement it.
#pragma once

#include <string>
#include <vector>

#include "devicedb/record_kind.h"

namespace tavrel {

// Codes of the query job's reports (WM_QUERY_PROGRESS).
enum QueryProgress : int {
  kQueryStarted = 1,
  kQueryDone = 0,
  kQueryOpenFailed = -1,
  kQueryNoMemory = -2,
};

// Codes of the upload job's reports (WM_UPLOAD_PROGRESS), with their numbers.
enum UploadProgress : int {
  kUploadStarted = 1,    // number 0
  kUploadNothing = 2,    // number 0: the list was empty
  kUploadAccepted = 3,   // number k: records accepted so far
  kUploadFinished = 0,   // number n when all n were accepted, -9 at the first refusal
};
inline constexpr int kUploadFailedNumber = -9;

class UploadJobPort {
 public:
  virtual ~UploadJobPort() = default;

  virtual std::string DriveText() = 0;  // the device root shown in the drive selector
  virtual RecordKind Kind() = 0;        // the selected record kind

  virtual void ClearList() = 0;
  // Inserts a row above all others; column 0 is the record id.
  virtual void InsertRowAtTop(const std::vector<std::string>& columns) = 0;
  virtual int ListCount() = 0;
  virtual std::string ListItemId(int index) = 0;  // column 0 of row `index`, from the top
  virtual void SetCountText(const std::string& text) = 0;

  virtual void QueryProgress(int code) = 0;
  virtual void UploadProgress(int code, int number) = 0;
};

}  // namespace tavrel
