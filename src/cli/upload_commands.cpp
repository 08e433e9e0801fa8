#include "upload_commands.h"

#include <deque>
#include <iostream>
#include <map>
#include <optional>

#include "cli_context.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "upload/upload_jobs.h"

namespace tavrel::cli {

const char* const kPendingUsage =
    "usage: tavrel-cli [--config FILE] pending --device DIR --kind KIND\n"
    "  Lists the records of KIND on the device that wait for upload, top of the list first,\n"
    "  one a line, columns separated by tabs. KIND: car | person | article | check-person |\n"
    "  check-car\n";
const char* const kUploadUsage =
    "usage: tavrel-cli [--config FILE] upload --device DIR --kind KIND\n"
    "  Lists the waiting records of KIND, then uploads them one by one, stopping at the first\n"
    "  one the server does not accept. KIND: car | person | article | check-person | check-car\n";

namespace {

// The upload dialog on plain data: the list is a vector, reports go to stderr.
class CliUploadDialog : public UploadJobPort {
 public:
  CliUploadDialog(std::string root, RecordKind kind) : m_root(std::move(root)), m_kind(kind) {}

  std::string DriveText() override { return m_root; }
  RecordKind Kind() override { return m_kind; }
  void ClearList() override { rows.clear(); }
  void InsertRowAtTop(const std::vector<std::string>& columns) override {
    rows.push_front(columns);
  }
  int ListCount() override { return static_cast<int>(rows.size()); }
  std::string ListItemId(int index) override {
    return rows[static_cast<std::size_t>(index)].at(0);
  }
  void SetCountText(const std::string& text) override { countText = text; }
  void QueryProgress(int code) override {
    queryCode = code;
    if (code != kQueryStarted && code != kQueryDone) countText = "共 0 条未上传信息";
  }
  void UploadProgress(int code, int number) override {
    if (code == kUploadAccepted) {
      const bool terminal = IsTerminal(std::cerr);
      std::cerr << (terminal ? "\r" : "") << "正在上传(" << number << "/" << rows.size()
                << ")..." << (terminal ? "" : "\n") << std::flush;
      progressShown = terminal;
    } else if (code == kUploadFinished || code == kUploadNothing) {
      if (progressShown) std::cerr << "\n";
      uploadCode = code;
      uploadNumber = number;
    }
  }

  std::deque<std::vector<std::string>> rows;  // rows go on top, one at a time
  std::string countText;
  int queryCode = kQueryStarted;
  int uploadCode = kUploadStarted;
  int uploadNumber = 0;
  bool progressShown = false;

 private:
  std::string m_root;
  RecordKind m_kind;
};

bool ParseKind(const std::string& text, RecordKind* kind) {
  static const std::map<std::string, RecordKind> kinds = {
      {"car", RecordKind::Car},
      {"person", RecordKind::Person},
      {"article", RecordKind::Article},
      {"check-person", RecordKind::CheckPerson},
      {"check-car", RecordKind::CheckCar}};
  auto it = kinds.find(text);
  if (it == kinds.end()) return false;
  *kind = it->second;
  return true;
}

// Parses --device and --kind and makes the upload dialog's start checks. Answers the status
// to exit with when the command ends here (help, usage or device errors), nullopt to go on.
std::optional<int> Prepare(const std::vector<std::string>& args, const char* usage,
                           std::string* root, RecordKind* kind) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--device", "--kind"}, {"--help"}, false, &arguments, &problem)) {
    std::cerr << "tavrel-cli: " << problem << "\n" << usage;
    return kExitUsage;
  }
  if (arguments.Has("--help")) {
    std::cout << usage;
    return kExitOk;
  }
  auto kindText = arguments.options.find("--kind");
  if (kindText == arguments.options.end() || !ParseKind(kindText->second, kind)) {
    std::cerr << "tavrel-cli: --kind must be one of car, person, article, check-person, "
                 "check-car\n"
              << usage;
    return kExitUsage;
  }
  *root = DeviceRootArgument(arguments);
  if (root->empty()) {
    std::cerr << "请选择设备盘符\n";
    return kExitUsage;
  }
  if (!FileExists(JoinDevicePath(*root, GetDezDbPath()))) {
    std::cerr << "未找到数据库文件，请确认设备与电脑已连接好\n";
    return kExitUsage;
  }
  return std::nullopt;
}

void PrintRows(const CliUploadDialog& dialog) {
  for (const auto& row : dialog.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c ? "\t" : "") << row[c];
    std::cout << "\n";
  }
}

}  // namespace

int RunPending(const std::vector<std::string>& args) {
  std::string root;
  RecordKind kind{};
  if (const auto status = Prepare(args, kPendingUsage, &root, &kind)) return *status;
  CliUploadDialog dialog(root, kind);
  PendingQueryJob(&dialog);
  PrintRows(dialog);
  std::cerr << dialog.countText << "\n";
  return dialog.queryCode == kQueryDone ? kExitOk : kExitFailed;
}

int RunUpload(const std::vector<std::string>& args) {
  std::string root;
  RecordKind kind{};
  if (const auto status = Prepare(args, kUploadUsage, &root, &kind)) return *status;
  CliUploadDialog dialog(root, kind);
  PendingQueryJob(&dialog);
  std::cerr << dialog.countText << "\n";
  if (dialog.queryCode != kQueryDone) return kExitFailed;
  if (dialog.rows.empty()) {
    std::cout << "没有未上传记录" << KindDisplayName(kind) << "\n";
    return kExitOk;
  }
  UploadJob(&dialog);
  if (dialog.uploadCode == kUploadNothing) {
    std::cout << "无未上传" << KindDisplayName(kind) << "\n";
    return kExitOk;
  }
  std::cout << UploadResultMessage(dialog.uploadNumber, kind) << "\n";
  return dialog.uploadNumber >= 0 ? kExitOk : kExitFailed;
}

}  // namespace tavrel::cli
