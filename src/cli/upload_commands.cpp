#include "upload_commands.h"

#include <iostream>
#include <optional>

#include "cli_context.h"
#include "config/device_layout.h"
#include "config/settings.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "upload/plain_upload_list.h"
#include "upload/record_upload.h"
#include "upload/upload_jobs.h"

namespace tavrel::cli {

const char* const kPendingUsage =
    "usage: tavrel-cli [--config FILE] pending --device DIR --kind KIND\n"
    "  Lists the records of KIND on the device that wait for upload, top of the list first,\n"
    "  one a line, columns separated by tabs (tab, CR, LF and backslash inside a column are\n"
    "  written \\t, \\r, \\n and \\\\, other control characters \\xHH).\n"
    "  KIND: car | person | article | check-person | check-car\n";
const char* const kUploadUsage =
    "usage: tavrel-cli [--config FILE] upload --device DIR --kind KIND [--id ID]\n"
    "  Lists the waiting records of KIND, then uploads them one by one, stopping at the first\n"
    "  one the server does not accept; with --id, uploads that one waiting record only. Says\n"
    "  why a record failed, and how many records are still waiting afterwards.\n"
    "  KIND: car | person | article | check-person | check-car\n";
const char* const kShowUsage =
    "usage: tavrel-cli [--config FILE] show --device DIR --kind KIND --id ID\n"
    "  Prints the JSON document the waiting record ID would be sent as, without sending it.\n";

namespace {

// The list on stderr as the dialog shows it: a progress line while records go up.
class TerminalUploadList : public PlainUploadList {
 public:
  explicit TerminalUploadList(std::size_t total) : m_total(total) {}

  void UploadProgress(UploadCode code, int number) override {
    PlainUploadList::UploadProgress(code, number);
    if (code == UploadCode::kAccepted) {
      std::cerr << (m_terminal ? "\r" : "") << "正在上传(" << number << "/" << m_total << ")..."
                << (m_terminal ? "" : "\n") << std::flush;
      m_lineOpen = m_terminal;
    } else {
      CloseLine();
    }
  }
  void SettledFromJournal(const UploadOutcome& outcome) override {
    PlainUploadList::SettledFromJournal(outcome);
    CloseLine();
    std::cerr << "记录 " << TerminalText(outcome.id)
              << " 此前已被服务器接受，本次只在设备上补记，未重复发送\n";
  }
  void JournalUnwritable(const std::string& path) override {
    PlainUploadList::JournalUnwritable(path);
    CloseLine();
    std::cerr << "tavrel-cli: warning: the upload journal " << TerminalText(path)
              << " cannot be written\n";
  }

 private:
  void CloseLine() {
    if (!m_lineOpen) return;
    std::cerr << "\n";
    m_lineOpen = false;
  }

  std::size_t m_total;
  bool m_terminal = IsTerminal(std::cerr);
  bool m_lineOpen = false;
};

struct UploadArguments {
  DeviceLayout device;
  RecordKind kind = RecordKind::Car;
  std::optional<std::string> id;
};

// Parses --device, --kind (and --id where the command takes it) and makes the upload dialog's
// start checks. Answers the status to exit with when the command ends here (usage or device
// errors), nullopt to go on.
std::optional<int> Prepare(const std::vector<std::string>& args, const std::string& command,
                           bool takesId, bool needsId, UploadArguments* parsed) {
  Arguments arguments;
  std::string problem;
  std::vector<std::string> valueOptions = {"--device", "--kind"};
  if (takesId) valueOptions.push_back("--id");
  if (!ParseArguments(args, valueOptions, {}, false, &arguments, &problem)) {
    return UsageError(command, problem);
  }
  auto kindText = arguments.options.find("--kind");
  const std::optional<RecordKind> kind =
      kindText == arguments.options.end() ? std::nullopt : KindNamed(kindText->second);
  if (!kind) {
    return UsageError(command,
                      "--kind must be one of car, person, article, check-person, check-car");
  }
  parsed->kind = *kind;
  if (auto id = arguments.options.find("--id"); id != arguments.options.end()) {
    parsed->id = id->second;
  } else if (needsId) {
    return UsageError(command, "--id is required");
  }
  const std::string root = CheckedDeviceRoot(arguments, GetDezDbPath(),
                                             "未找到数据库文件，请确认设备与电脑已连接好");
  if (root.empty()) return kExitUsage;
  parsed->device = MakeDeviceLayout(root);
  return std::nullopt;
}

}  // namespace

int RunPending(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "pending", false, false, &parsed)) return *status;
  PlainUploadList list;
  PendingQueryJob(&list, parsed.device, parsed.kind);
  for (const ListRow& row : list.rows()) {
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c ? "\t" : "") << TerminalText(row[c]);
    std::cout << "\n";
  }
  std::cerr << list.countText() << "\n";
  return list.lastQuery() == QueryCode::kDone ? kExitOk : kExitFailed;
}

int RunUpload(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "upload", true, false, &parsed)) return *status;
  StopSignals signals;
  const std::string name = KindDisplayName(parsed.kind);

  std::vector<RecordRow> records;
  {
    // Only the ids and places are kept for the run: a long listing's columns would stay in
    // memory for nothing.
    PlainUploadList listing;
    PendingQueryJob(&listing, parsed.device, parsed.kind);
    std::cerr << listing.countText() << "\n";
    if (listing.lastQuery() != QueryCode::kDone) return kExitFailed;
    records = listing.Records();
  }
  if (parsed.id) {
    // The first listed row of that id, as the list would send it.
    std::erase_if(records, [&](const RecordRow& row) { return row.id != *parsed.id; });
    if (records.empty()) {
      std::cout << UploadResultMessage(kUploadFailedNumber, parsed.kind) << "\n";
      std::cerr << "记录 " << TerminalText(*parsed.id) << "：设备上没有等待上传的这条记录\n";
      return kExitFailed;
    }
    records.resize(1);
  }
  if (records.empty()) {
    std::cout << "没有未上传记录" << name << "\n";
    return kExitOk;
  }

  TerminalUploadList list(records.size());
  UploadJob(&list, parsed.device, parsed.kind, records, signals.token());
  if (list.uploadEnd() == UploadCode::kNothing) {
    std::cout << "无未上传" << name << "\n";
    return kExitOk;
  }
  std::cout << UploadResultMessage(list.uploadNumber(), parsed.kind) << "\n";
  if (const auto& stopped = list.stoppedAt()) {
    if (!stopped->aboutTheRun) std::cerr << "记录 " << TerminalText(stopped->id) << "：";
    std::cerr << TerminalText(stopped->reason) << "\n";
  }

  // What the device says now, as the dialog lists it afresh after every run.
  PlainUploadList after;
  PendingQueryJob(&after, parsed.device, parsed.kind);
  if (after.lastQuery() == QueryCode::kDone) {
    std::cerr << "仍有 " << after.rows().size() << " 条" << name << "等待上传\n";
  } else {
    std::cerr << "无法重新查询等待上传的" << name << "\n";
  }
  return signals.ExitStatus(list.uploadNumber() >= 0 ? kExitOk : kExitFailed);
}

int RunShow(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "show", true, true, &parsed)) return *status;
  std::string document;
  if (const Status read = BuildRecordDocument(parsed.device, parsed.kind, *parsed.id, &document);
      !read.ok()) {
    std::cerr << "记录 " << TerminalText(*parsed.id) << "：" << TerminalText(read.ToString()) << "\n";
    return kExitFailed;
  }
  std::cout << TerminalJson(document);
  return kExitOk;
}

}  // namespace tavrel::cli
