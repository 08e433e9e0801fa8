/*
 * Lists, uploads or previews the waiting records of one kind on one device. The commands share a
 * preparation step that parses the options and checks the device, and that answers an exit status
 * only when the command must end there. Uploading queries the rows first, hands them to the job
 * with a list object that prints progress, then queries again and words any stop through the same
 * report as the sync command. Rows, results and documents go to stdout, while progress, counts and
 * reasons go to stderr.
 */
#include "upload_commands.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "cli_context.h"
#include "cli_words.h"
#include "config/device_layout.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "job_texts.h"
#include "status_text.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "sync_report.h"
#include "upload_notes.h"
#include "upload/plain_upload_list.h"
#include "upload/record_upload.h"
#include "upload/upload_jobs.h"

namespace tavrel::cli {

// The doubled backslashes are C++ escapes: \\t in the source is \t in the text, the form in which
// TerminalText writes a tab.
const char* const kPendingUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] pending --device DIR --kind KIND\n"
    "  列出设备上等待上传的 KIND 记录，列表顶端的在前，每行一条，各列以制表符分隔\n"
    "  （列中的制表符、回车、换行和反斜杠写作 \\t、\\r、\\n 和 \\\\，其他控制字符写作 \\xHH）。\n"
    "  KIND：car | person | article | check-person | check-car\n");
const char* const kUploadUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] upload --device DIR --kind KIND [--id ID]\n"
    "  列出等待上传的 KIND 记录，然后逐条上传，遇到第一条未被服务器接受的记录即停止；\n"
    "  使用 --id 时只上传这一条等待上传的记录。说明记录失败的原因，以及之后仍在等待\n"
    "  上传的记录数。\n"
    "  KIND：car | person | article | check-person | check-car\n");
const char* const kShowUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] show --device DIR --kind KIND --id ID\n"
    "  显示等待上传的记录 ID 上传时发送的 JSON 文档，但不发送。\n");

namespace {

// The list on stderr as the dialog shows it: a progress line while records go up.
class TerminalUploadList : public PlainUploadList {
 public:
  explicit TerminalUploadList(std::size_t total) : m_total(total) {}

  void UploadProgress(UploadCode code, int number) override {
    // Each override calls the base first, because RunUpload reads the end, number and stop of the
    // run from the list afterwards.
    PlainUploadList::UploadProgress(code, number);
    // Only an accepted record redraws the count, for example (2/5) over (1/5). Any other code ends
    // the open line, so that later output starts on a fresh one.
    if (code == UploadCode::kAccepted) {
      std::cerr << (m_terminal ? "\r" : "")
                << Say(QT_TRANSLATE_NOOP("tavrel-cli", "正在上传(%1/%2)..."),
                       {std::to_string(number), std::to_string(m_total)})
                << (m_terminal ? "" : "\n") << std::flush;
      m_lineOpen = m_terminal;
    } else {
      CloseLine();
    }
  }
  void SettledFromJournal(const UploadOutcome& outcome) override {
    PlainUploadList::SettledFromJournal(outcome);
    SayNote(UploadNoteText(outcome, Words()));
  }
  void MaybeSentTwice(const UploadOutcome& outcome) override {
    PlainUploadList::MaybeSentTwice(outcome);
    SayNote(UploadNoteText(outcome, Words()));
  }
  void WaitingForOtherUpload(std::optional<RecordKind> other) override {
    PlainUploadList::WaitingForOtherUpload(other);
    SayNote(WaitingForUploadText(other, Words()));
  }
  void JournalUnwritable(const std::string& path) override {
    PlainUploadList::JournalUnwritable(path);
    CloseLine();
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "警告：上传日志 %1 无法写入"), {TerminalText(path)})
              << "\n";
  }

 private:
  void SayNote(const std::string& note) {
    // Returns before CloseLines, so an empty note does not break the progress line.
    if (note.empty()) return;
    CloseLine();
    std::cerr << TerminalText(note) << "\n";
  }
  void CloseLine() {
    if (!m_lineOpen) return;
    std::cerr << "\n";
    m_lineOpen = false;
  }

  // The number of rows handed to the job, shown as the second figure of the progress line.
  std::size_t m_total;
  bool m_terminal = IsTerminal(std::cerr);
  bool m_lineOpen = false;
};

// What Prepare hands to a command. `device` and `kind` hold real values only when Prepare answered
// nullopt; `id` stays unset when --id was not given.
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
  // A missing --kind and an unknown name both end up as nullopt and get the same message.
  const std::optional<RecordKind> kind =
      kindText == arguments.options.end() ? std::nullopt : KindNamed(kindText->second);
  if (!kind) {
    return UsageError(command, Say(QT_TRANSLATE_NOOP(
                                   "tavrel-cli",
                                   "--kind 须为 car、person、article、check-person、check-car 之一")));
  }
  parsed->kind = *kind;
  if (auto id = arguments.options.find("--id"); id != arguments.options.end()) {
    parsed->id = id->second;
  } else if (needsId) {
    return UsageError(command, Say(QT_TRANSLATE_NOOP("tavrel-cli", "缺少 --id")));
  }
  // The device is checked last, so mistakes in --kind or a missing --id are reported without
  // needing a device.
  const std::string root = CheckedDeviceRoot(
      arguments, GetDezDbPath(),
      Say(QT_TRANSLATE_NOOP("tavrel-cli", "未找到数据库文件，请确认设备与电脑已连接好")));
  if (root.empty()) return kExitUsage;
  parsed->device = MakeDeviceLayout(root);
  return std::nullopt;
}

// The count line of a listing, as the dialog's count label shows it.
std::string CountText(const PlainUploadList& list, RecordKind kind) {
  // A listing without a count gets the fixed text for zero records.
  if (const std::optional<int> count = list.count()) return PendingCountText(*count, kind, Words());
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "共 0 条未上传信息"));
}

// "记录 ID：why" about one record; values from the device and the server made safe.
std::string AboutRecord(const std::string& id, const Status& why) {
  // Both values are escaped here, so callers must print the result as it is; a second TerminalText
  // would double the backslashes.
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "记录 %1：%2"),
             {TerminalText(id), TerminalText(StatusText(why, Words()))});
}

}  // namespace

int RunPending(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "pending", false, false, &parsed)) return *status;
  PlainUploadList list;
  PendingQueryJob(&list, parsed.device, parsed.kind);
  for (const ListRow& row : list.rows()) {
    // Tabs inside a column are escaped, so each raw tab in the output separates two columns, and a
    // line break inside a value cannot split a row.
    for (std::size_t c = 0; c < row.size(); ++c) std::cout << (c ? "\t" : "") << TerminalText(row[c]);
    std::cout << "\n";
  }
  std::cerr << CountText(list, parsed.kind) << "\n";
  // Rows and count are printed whatever the query's end; the exit status tells whether it reached
  // kDone.
  return list.lastQuery() == QueryCode::kDone ? kExitOk : kExitFailed;
}

int RunUpload(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "upload", true, false, &parsed)) return *status;
  // Must outlive the job, which gets its token, and is asked for the exit status at the end.
  StopSignals signals;
  const std::string name = KindText(parsed.kind, Words());

  std::vector<RecordRow> records;
  {
    // Only the ids and places are kept for the run: a long listing's columns would stay in
    // memory for nothing.
    PlainUploadList listing;
    PendingQueryJob(&listing, parsed.device, parsed.kind);
    std::cerr << CountText(listing, parsed.kind) << "\n";
    // Without a finished listing nothing is sent, since the rows at hand might be incomplete.
    if (listing.lastQuery() != QueryCode::kDone) return kExitFailed;
    records = listing.Records();
  }
  if (parsed.id) {
    // The first listed row of that id, as the list would send it.
    std::erase_if(records, [&](const RecordRow& row) { return row.id != *parsed.id; });
    // The id is not among the waiting rows: the result line still goes to stdout, and the reason
    // to stderr.
    if (records.empty()) {
      std::cout << UploadResultText(kUploadFailedNumber, parsed.kind, Words()) << "\n";
      std::cerr << AboutRecord(*parsed.id, Status(StatusCode::kRecordNotWaiting)) << "\n";
      return kExitFailed;
    }
    // An id can be listed more than once. With rows 7, 9, 7 and --id 7, erase_if leaves two rows
    // in their old order, and this keeps the first.
    records.resize(1);
  }
  // Nothing waiting counts as success and ends here, before a job is started.
  if (records.empty()) {
    std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "没有未上传记录%1"), {name}) << "\n";
    return kExitOk;
  }

  TerminalUploadList list(records.size());
  UploadJob(&list, parsed.device, parsed.kind, records, signals.token());
  // The job can also end with nothing to upload, although rows were listed before it; that too is
  // success.
  if (list.uploadEnd() == UploadCode::kNothing) {
    std::cout << Say(QT_TRANSLATE_NOOP("tavrel-cli", "无未上传%1"), {name}) << "\n";
    return kExitOk;
  }
  std::cout << UploadResultText(list.uploadNumber(), parsed.kind, Words()) << "\n";
  // A reason about the run as a whole is printed without a record id, because no single record
  // caused it.
  if (const auto& stopped = list.stoppedAt()) {
    std::cerr << (stopped->aboutTheRun ? TerminalText(StatusText(stopped->reason, Words()))
                                       : AboutRecord(stopped->id, stopped->reason))
              << "\n";
  }

  // What the device says now, as the dialog lists it afresh after every run.
  PlainUploadList after;
  // Queries the whole kind, even after --id: with 5 records waiting and one of them sent and
  // marked, the line says 4.
  PendingQueryJob(&after, parsed.device, parsed.kind);
  if (after.lastQuery() == QueryCode::kDone) {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "仍有 %1 条%2等待上传"),
                     {std::to_string(after.rows().size()), name})
              << "\n";
  } else {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "无法重新查询等待上传的%1"), {name}) << "\n";
  }
  // Why, in the one sentence the sync window and tavrel-cli sync would say it, last.
  if (const auto& stopped = list.stoppedAt()) {
    // Only this kind's entry is filled in; it lets MakeSyncReport word the stop from the same data
    // that a sync run gives it.
    SyncResult result;
    KindSyncResult& kind = result.kinds[static_cast<std::size_t>(parsed.kind)];
    // Counts the rows handed to the job, so it is 1 with --id, however many records are waiting.
    kind.waiting = static_cast<int>(records.size());
    kind.uploaded = list.settledCount();
    kind.why = stopped->reason;
    // Left empty for a reason about the whole run, the same convention KindResultText relies on.
    if (!stopped->aboutTheRun) kind.stoppedAt = stopped->id;
    SyncCircumstances circumstances;
    circumstances.uploadServer = GetUploadServer();
    circumstances.listsRun = false;
    circumstances.deviceGone = !HoldsDeviceFile(parsed.device.deviceRoot, GetDezDbPath());
    for (const std::string& headline : MakeSyncReport(result, circumstances, Words()).headlines) {
      std::cerr << TerminalText(headline) << "\n";
    }
  }
  // A negative upload number means failure. The second query has no say in the status, even when
  // it fails.
  return signals.ExitStatus(list.uploadNumber() >= 0 ? kExitOk : kExitFailed);
}

int RunShow(const std::vector<std::string>& args) {
  UploadArguments parsed;
  if (const auto status = Prepare(args, "show", true, true, &parsed)) return *status;
  std::string document;
  // The document is printed only if it was built without error; otherwise stdout stays empty.
  if (const Status read = BuildRecordDocument(parsed.device, parsed.kind, *parsed.id, &document);
      !read.ok()) {
    std::cerr << AboutRecord(*parsed.id, read) << "\n";
    return kExitFailed;
  }
  // TerminalText would double the document's own backslashes and so change its strings;
  // TerminalJson keeps them.
  std::cout << TerminalJson(document);
  return kExitOk;
}

}  // namespace tavrel::cli
