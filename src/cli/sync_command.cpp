/*
 * Runs the upload and download routine for each chosen or plugged device in turn. For one device,
 * a worker thread does the run and reports through a port object, while the calling thread waits
 * on that port and redraws the lists' progress. Progress goes to stderr under the port's mutex;
 * result lines go to stdout once the worker is joined, so the result needs no lock of its own.
 * Headlines are collected over the devices and printed after the last one.
 */
#include "sync_command.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli_context.h"
#include "cli_words.h"
#include "config/device_label.h"
#include "config/device_paths.h"
#include "config/settings.h"
#include "job_texts.h"
#include "list_progress_line.h"
#include "status_text.h"
#include "stop_signals.h"
#include "sync/sync_run.h"
#include "sync_report.h"
#include "terminal_text.h"
#include "upload_notes.h"

namespace tavrel::cli {

// QT_TRANSLATE_NOOP only marks the text for the translation tools and yields it unchanged, so the
// lookup has to happen where the text is printed.
const char* const kSyncUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] sync [--device DIR]\n"
    "  一次完成下班前的同步，与桌面程序的设备同步窗口相同：依次上传 car、person、article、\n"
    "  check-person、check-car 的全部等待上传的记录（每类遇到第一条未被服务器接受的记录即停止，\n"
    "  下一类照常进行），同时下载当天的八个黑名单。不写 --device 时依次同步插在这台电脑上的\n"
    "  每一台手持设备。进度输出到标准错误；每类和每个名单的结果（失败时含原因）、一行总结，\n"
    "  以及每个未完成的原因各一句，输出到标准输出。\n"
    "  退出状态：0 每类都已全部上传且每个名单都已下载成功；1 有未完成的类或名单，或没有插着的\n"
    "  手持设备；2 用法错误或 --device 指的设备不可用；SIGHUP、SIGINT 或 SIGTERM 让正在上传的\n"
    "  记录得到答复和标记、停止尚在进行的名单（设备保留原有的名单），退出状态为 129、130 或 143。\n");

namespace {

// The sync window on plain data: each report a line on stderr, the lists' bytes drawn on one
// line of a terminal by the waiting thread.
class TerminalSyncPort : public SyncPort {
 public:
  explicit TerminalSyncPort(bool terminal) : m_terminal(terminal), m_lists(terminal) {}

  void KindStarted(RecordKind kind, int waiting) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ends whatever unfinished line is on the terminal first; otherwise this report would be glued
    // to the end of it.
    CloseLines();
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：%2 条等待上传"),
                     {KindText(kind, Words()), std::to_string(waiting)})
              << "\n";
  }
  void RecordAccepted(RecordKind kind, int accepted, int waiting) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lists.Clear(std::cerr);
    // On a terminal the carriage return and the missing newline let each count overwrite the last,
    // so (4/12) replaces (3/12) in place. Elsewhere each count gets a line of its own.
    std::cerr << (m_terminal ? "\r" : "")
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "正在上传%1(%2/%3)..."),
                     {KindText(kind, Words()), std::to_string(accepted), std::to_string(waiting)})
              << (m_terminal ? "" : "\n") << std::flush;
    // From here until the next CloseLines the upload count owns the last line, and WaitFor draws
    // nothing over it.
    m_uploadLineOpen = m_terminal;
  }
  void KindFinished(RecordKind kind, int uploaded, const Status& why) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLines();
    const std::string name = KindText(kind, Words());
    std::cerr << (why.ok() ? Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：已上传 %2 条"),
                                 {name, std::to_string(uploaded)})
                           : Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：已上传 %2 条，未完成：%3"),
                                 {name, std::to_string(uploaded),
                                  TerminalText(StatusText(why, Words()))}))
              << "\n";
  }
  void JournalUnwritable(const std::string& path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLines();
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "警告：上传日志 %1 无法写入"), {TerminalText(path)})
              << "\n";
  }

  // Takes no lock here because Note takes it: std::mutex is not recursive, so locking in both
  // places would deadlock.
  void RecordNote(RecordKind, const UploadOutcome& outcome) override {
    Note(UploadNoteText(outcome, Words()));
  }
  void WaitingForOtherUpload(RecordKind, std::optional<RecordKind> other) override {
    Note(WaitingForUploadText(other, Words()));
  }

  void ListProgress(int index, BlacklistProgress code) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string text = BlacklistStatusText(code, Words());
    // A code without a text, or an index outside kBlacklists, is dropped before SetState, so
    // m_lists does not hear of it either.
    if (text.empty() || index < 0 || index >= static_cast<int>(kBlacklists.size())) return;
    m_lists.SetState(index, code);
    CloseLines();
    std::cerr << kBlacklists[static_cast<std::size_t>(index)].name << ": " << text << "\n";
  }
  void ListBytes(int index, std::int64_t received, std::int64_t total) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only stores the figures. Drawing is left to WaitFor, so frequent byte reports do not flood
    // the terminal.
    m_lists.SetBytes(index, received, total);
  }
  void ListFailed(int index, const Status& why) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(kBlacklists.size())) return;
    CloseLines();
    std::cerr << kBlacklists[static_cast<std::size_t>(index)].name << ": "
              << TerminalText(StatusText(why, Words())) << "\n";
  }

  // Waits for `done`, redrawing the lists' line on a terminal meanwhile; while records go up,
  // their line has the terminal's last line.
  void WaitFor(const bool& done) {
    // Held except while wait_for sleeps, which is when the reporting methods get their turn.
    // `done` is therefore read only under the lock.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!done) {
      // The timeout doubles as the redraw tick, about four draws a second. An early or spurious
      // wakeup costs one extra draw at most, since the loop tests `done` again.
      m_changed.wait_for(lock, std::chrono::milliseconds(250));
      if (!done && !m_uploadLineOpen) m_lists.Draw(std::cerr);
    }
    CloseLines();
  }
  // Tells the waiting thread that the run has ended; `done` is set under the port's lock.
  void Finish(bool& done) {
    // Setting the flag under the mutex keeps it from falling between the waiter's test of `done`
    // and its sleep, where the notification would be lost and noticed only at the next timeout.
    std::lock_guard<std::mutex> lock(m_mutex);
    done = true;
    m_changed.notify_all();
  }

 private:
  void Note(const std::string& note) {
    // Tested before CloseLines, so an empty note leaves the current progress line as it is.
    if (note.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLines();
    std::cerr << TerminalText(note) << "\n";
  }
  // The caller must hold m_mutex. The lists' line is cleared, but the upload line is ended with a
  // newline, so its last count stays readable above the next report.
  void CloseLines() {
    m_lists.Clear(std::cerr);
    if (!m_uploadLineOpen) return;
    std::cerr << "\n";
    m_uploadLineOpen = false;
  }

  const bool m_terminal;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  ListProgressLine m_lists;
  // Becomes true only on a terminal, when a record count was written without a newline; guarded by
  // m_mutex.
  bool m_uploadLineOpen = false;
};

// What became of a kind, after its name on the result line.
std::string KindResultText(const KindSyncResult& kind) {
  // A kind never listed (its database unreadable, or a stop before its turn) has only a reason.
  if (!kind.waiting) return TerminalText(StatusText(kind.why, Words()));
  if (kind.why.ok()) {
    if (*kind.waiting == 0) return Say(QT_TRANSLATE_NOOP("tavrel-cli", "无等待上传的记录"));
    return Say(QT_TRANSLATE_NOOP("tavrel-cli", "已上传 %1 条"), {std::to_string(kind.uploaded)});
  }
  const std::string uploaded = std::to_string(kind.uploaded);
  const std::string waiting = std::to_string(*kind.waiting);
  const std::string why = TerminalText(StatusText(kind.why, Words()));
  // An empty stoppedAt means that the reason belongs to no single record, so only the figures,
  // such as 3/10, and the reason are given.
  if (kind.stoppedAt.empty()) {
    return Say(QT_TRANSLATE_NOOP("tavrel-cli", "已上传 %1/%2 条：%3"), {uploaded, waiting, why});
  }
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "已上传 %1/%2 条，停在记录 %3：%4"),
             {uploaded, waiting, TerminalText(kind.stoppedAt), why});
}

// What became of a list, after its name on the result line.
std::string ListResultText(const ListSyncResult& list) {
  // A list with no end code gets the "not downloaded" text; a reason, if there is one, is added
  // after it.
  const std::string state =
      list.end ? BlacklistStatusText(*list.end, Words()) : NotDownloadedText(Words());
  if (list.why.ok()) return state;
  return Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1：%2"),
             {state, TerminalText(StatusText(list.why, Words()))});
}

}  // namespace

int RunSync(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--device"}, {}, false, &arguments, &problem)) {
    return UsageError("sync", problem);
  }
  int exitStatus = kExitOk;
  const std::vector<std::string> roots = ChosenOrPluggedDevices(
      arguments, GetDezDbPath(),
      Say(QT_TRANSLATE_NOOP("tavrel-cli", "未找到数据库文件，请确认设备与电脑已连接好")),
      &exitStatus);
  // exitStatus matters only here, when there is no device to run; with devices at hand, the final
  // status is worked out from their results.
  if (roots.empty()) return exitStatus;

  // Before the run's threads, so that every thread leaves the signals to the waiter.
  const StopSignals signals;
  bool allOk = true;
  std::vector<std::string> headlines;
  for (const std::string& root : roots) {
    // Tested before each device: after a stop the remaining ones are skipped whole, without a run
    // or result lines.
    if (signals.token().stop_requested()) break;
    TerminalSyncPort port(IsTerminal(std::cerr));
    SyncResult result;
    bool done = false;
    // The lambda captures this iteration's locals by reference, so the thread must be joined
    // before the iteration ends. `result` is assigned before Finish, so it is complete when the
    // waiter wakes.
    std::thread run([&] {
      result = tavrel::RunSync(port, root, signals.token());
      port.Finish(done);
    });
    port.WaitFor(done);
    // The worker may still be leaving Finish when WaitFor returns; joining keeps the port alive
    // until it is out, and a std::thread destroyed unjoined would terminate the program.
    run.join();
    // One device that did not end well makes the outcome a failure for good; later devices still
    // run.
    allOk = allOk && result.ok();

    // Several devices: each line says whose it is.
    const std::string device = roots.size() > 1 ? TerminalText(DeviceLabel(root)) + "\t" : "";
    for (int k = 0; k < kRecordKindCount; ++k) {
      std::cout << device << KindText(k, Words()) << "\t"
                << KindResultText(result.kinds[static_cast<std::size_t>(k)]) << "\n";
    }
    for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
      std::cout << device << kBlacklists[i].name << "\t" << ListResultText(result.lists[i]) << "\n";
    }
    SyncCircumstances circumstances;
    circumstances.uploadServer = GetUploadServer();
    circumstances.downloadServer = GetDownloadIp() + ":" + GetDownloadPort();
    // Looked up after the run, so a device pulled out during it is reported as gone.
    circumstances.deviceGone = !HoldsDeviceFile(root, GetDezDbPath());
    const SyncReport report = MakeSyncReport(result, circumstances, Words());
    std::cout << device << TerminalText(report.figures) << "\n";
    for (const std::string& headline : report.headlines) headlines.push_back(device + headline);
  }
  // What did not end well, one sentence per cause, last, where a reader's eye lands.
  for (const std::string& headline : headlines) std::cout << TerminalText(headline) << "\n";
  return signals.ExitStatus(allOk ? kExitOk : kExitFailed);
}

}  // namespace tavrel::cli
