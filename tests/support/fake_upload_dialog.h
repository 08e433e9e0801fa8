// A recording stand-in for the upload dialog: a plain list, and every report kept in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "upload/upload_port.h"

namespace tavrel::test {

class FakeUploadDialog : public UploadJobPort {
 public:
  FakeUploadDialog(std::string driveText, RecordKind kind)
      : m_driveText(std::move(driveText)), m_kind(kind) {}

  std::string DriveText() override { return m_driveText; }
  RecordKind Kind() override { return m_kind; }
  void ClearList() override { rows.clear(); }
  // Newest first: after inserting A and then B, ListItemId(0) gives B's id and ListItemId(1) gives
  // A's.
  void InsertRowAtTop(const std::vector<std::string>& columns) override {
    rows.insert(rows.begin(), columns);
  }
  int ListCount() override { return static_cast<int>(rows.size()); }
  // A row's id is its first column. `index` must lie below ListCount(), since it is not checked; a
  // row without columns makes at(0) throw.
  std::string ListItemId(int index) override {
    return rows[static_cast<std::size_t>(index)].at(0);
  }
  void SetCountText(const std::string& text) override { countText = text; }
  // Both kinds of report share one list, so their relative order can be asserted: QueryProgress(3)
  // then UploadProgress(1, 20) leaves "Q3", "U1,20".
  void QueryProgress(int code) override { reports.push_back("Q" + std::to_string(code)); }
  void UploadProgress(int code, int number) override {
    reports.push_back("U" + std::to_string(code) + "," + std::to_string(number));
  }

  std::vector<std::vector<std::string>> rows;
  std::string countText;
  std::vector<std::string> reports;

 private:
  std::string m_driveText;
  RecordKind m_kind;
};

}  // namespace tavrel::test
