#include "upload/upload_jobs.h"

#include <memory>
#include <new>

#include "config/date_text.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "devicedb/record_loaders.h"
#include "devicedb/sqlite_db.h"
#include "upload/record_upload.h"

namespace tavrel {

namespace {

// Columns of each kind's listing shown as dates.
std::vector<int> DateColumns(RecordKind kind) {
  switch (kind) {
    case RecordKind::Car: return {10};
    case RecordKind::Person: return {5, 12};
    case RecordKind::Article: return {7};
    case RecordKind::CheckPerson: return {4, 8};
    case RecordKind::CheckCar: return {9};
  }
  return {};
}

std::string KindDbPath(const std::string& driveText, RecordKind kind) {
  return JoinDevicePath(driveText, KindDatabaseSetting(kind));
}

}  // namespace

std::vector<std::string> DisplayRow(RecordKind kind, std::vector<std::string> columns) {
  for (int c : DateColumns(kind)) {
    if (c >= static_cast<int>(columns.size())) continue;
    std::string& text = columns[static_cast<std::size_t>(c)];
    if (kind == RecordKind::CheckPerson && c == 4) text = WithoutDateChars(std::move(text));
    text = FormatCompactDateTime(text);
  }
  return columns;
}

std::string PendingCountText(int count, RecordKind kind) {
  return "共 " + std::to_string(count) + " 条未上传" + KindDisplayName(kind);
}

std::string UploadResultMessage(int number, RecordKind kind) {
  if (number < 0) return "上传失败,请重新再试";
  return "上传成功,共上传 " + std::to_string(number) + " 条" + KindDisplayName(kind);
}

int PendingQueryJob(UploadJobPort* dialog) {
  dialog->QueryProgress(kQueryStarted);
  const std::string driveText = dialog->DriveText();
  const RecordKind kind = dialog->Kind();

  CDbSQLite db;
  if (!db.Open(KindDbPath(driveText, kind))) {
    dialog->QueryProgress(kQueryOpenFailed);
    return 0;
  }
  std::unique_ptr<CSqlStatement> query(new (std::nothrow) CSqlStatement(db, PendingQuery(kind)));
  if (!query) {
    dialog->QueryProgress(kQueryNoMemory);
    return 0;
  }
  dialog->ClearList();
  const int columns = query->ColumnCount();
  int rows = 0;
  while (query->NextRow()) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(query->ColumnText(c));
    dialog->InsertRowAtTop(DisplayRow(kind, std::move(row)));
    ++rows;
  }
  dialog->SetCountText(PendingCountText(rows, kind));
  query.reset();
  dialog->QueryProgress(kQueryDone);
  return 0;
}

int UploadJob(UploadJobPort* dialog) {
  dialog->UploadProgress(kUploadStarted, 0);
  const int n = dialog->ListCount();
  if (n <= 0) {
    dialog->UploadProgress(kUploadNothing, 0);
    return 0;
  }
  const std::string driveText = dialog->DriveText();
  const std::string server = GetUploadServer();
  int accepted = 0;
  for (int i = 0; i < n; ++i) {
    const std::string id = dialog->ListItemId(i);
    const RecordKind kind = dialog->Kind();
    const std::string result =
        UploadRecord(kind, server, driveText, KindDbPath(driveText, kind), id);
    if (result != "0") {
      dialog->UploadProgress(kUploadFinished, kUploadFailedNumber);
      return 0;
    }
    dialog->UploadProgress(kUploadAccepted, ++accepted);
  }
  dialog->UploadProgress(kUploadFinished, n);
  return 0;
}

}  // namespace tavrel
