/*
 * Downloads the chosen blacklists to one device and reports on them in the terminal. RunDownload
 * settles the lists and the device root first, then sets up the stop signals, the dialog and the
 * jobs, in that order. The jobs report through the dialog, which keeps each list's last code and a
 * count of ended lists under one mutex. WaitForLists sleeps on that count and draws the progress
 * line. Progress goes to stderr; the closing codes go to stdout, one line per list.
 */
#include "download_command.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>

#include "cli_context.h"
#include "cli_words.h"
#include "config/settings.h"
#include "download/blacklists.h"
#include "download/download_job.h"
#include "download/list_jobs.h"
#include "job_texts.h"
#include "list_progress_line.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "status_text.h"

namespace tavrel::cli {

const char* const kDownloadUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] download --device DIR (--all | NAME...)\n"
    "  把当天的黑名单放到设备上，各名单同时下载。每个名单的最终状态输出到标准输出：\n"
    "  NAME、制表符、下载成功|下载失败|更新失败。SIGINT 或 SIGTERM 停止尚在进行的名单\n"
    "  （设备保留原有的名单），退出状态为 130 或 143。\n"
    "  NAME：Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important\n");

namespace {

// The download dialog on plain data: each list's last code, reports to stderr.
class CliDownloadDialog : public BlacklistJobPort {
 public:
  explicit CliDownloadDialog(bool terminal) : m_line(terminal) {}

  void OnBlacklistProgress(BlacklistProgress code, int index) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string text = BlacklistStatusText(code, Words());
    // The index is checked before it subscripts m_status and kBlacklists below; a code that has no
    // text is not recorded either.
    if (text.empty() || index < 0 || index >= static_cast<int>(kBlacklists.size())) return;
    m_status[static_cast<std::size_t>(index)] = code;
    m_line.SetState(index, code);
    // Wipes the progress line so that the report does not run into it; WaitForLists draws it again
    // on its next round.
    m_line.Clear(std::cerr);
    std::cerr << kBlacklists[static_cast<std::size_t>(index)].name << ": " << text << std::endl;
    if (IsFinal(code)) {
      // Counts final codes, not distinct lists, so WaitForLists relies on each list reporting
      // exactly one final code.
      ++m_finished;
      m_changed.notify_all();
    }
  }

  // Said before the list's final code, on a line of its own.
  void OnBlacklistFailed(int index, const Status& why) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(kBlacklists.size())) return;
    m_line.Clear(std::cerr);
    std::cerr << kBlacklists[static_cast<std::size_t>(index)].name << ": "
              << TerminalText(StatusText(why, Words())) << std::endl;
  }

  // Only stores the figures; the waiting thread draws them.
  void OnTransferProgress(int index, std::int64_t received, std::int64_t total) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line.SetBytes(index, received, total);
  }

  // Waits for `count` lists to end; on a terminal, redraws one progress line meanwhile.
  void WaitForLists(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_finished < count) {
      // Waiting releases the mutex, which lets the jobs report meanwhile. It returns when a list
      // ends or after 250 ms, so the line is redrawn about four times a second; the loop checks
      // the count again, so a spurious wakeup costs one extra drawing.
      m_changed.wait_for(lock, std::chrono::milliseconds(250));
      if (m_finished < count) m_line.Draw(std::cerr);
    }
    m_line.Clear(std::cerr);
  }

  // The last code of list `index`; nullopt while no job has reported on it.
  std::optional<BlacklistProgress> LastCode(int index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index is not checked here: callers pass one that is valid for kBlacklists.
    return m_status[static_cast<std::size_t>(index)];
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::array<std::optional<BlacklistProgress>, kBlacklists.size()> m_status;
  ListProgressLine m_line;
  int m_finished = 0;
};

}  // namespace

int RunDownload(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(args, {"--device"}, {"--all"}, true, &arguments, &problem)) {
    return UsageError("download", problem);
  }
  std::vector<int> indexes;
  if (arguments.Has("--all")) {
    for (std::size_t i = 0; i < kBlacklists.size(); ++i) indexes.push_back(static_cast<int>(i));
  }
  for (const std::string& name : arguments.positional) {
    const int index = FindBlacklist(name);
    if (index < 0) {
      return UsageError("download", Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知的名单 %1"), {name}));
    }
    // Keeps each list once, so "--all Drug" or "Drug Drug" starts Drug a single time. The size of
    // `indexes` is also the number of ended lists to wait for, and its order is the order of the
    // output.
    if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
  }
  if (indexes.empty()) {
    return UsageError("download", Say(QT_TRANSLATE_NOOP("tavrel-cli", "请写出名单，或使用 --all")));
  }

  const std::string root = CheckedDeviceRoot(
      arguments, GetCheckDbPath(),
      Say(QT_TRANSLATE_NOOP("tavrel-cli", "未找到黑名单目录，请确认设备上是否已正确安装了程序")));
  // CheckedDeviceRoot has already said why on stderr.
  if (root.empty()) return kExitUsage;

  // Before the first job's thread, so that every thread leaves the signals to the waiter.
  const StopSignals stopSignals;
  CliDownloadDialog dialog(IsTerminal(std::cerr));
  // Declared last, so it is destroyed first: the dialog and the stop signals it was given outlive
  // it.
  ListJobs jobs(dialog, indexes, root, stopSignals.token());
  dialog.WaitForLists(static_cast<int>(indexes.size()));
  jobs.Wait();

  bool allSucceeded = true;
  for (int index : indexes) {
    const std::optional<BlacklistProgress> code = dialog.LastCode(index);
    // An empty optional equals no code, so a list that no job reported on counts as not succeeded.
    allSucceeded = allSucceeded && code == BlacklistProgress::kSucceeded;
    std::cout << kBlacklists[static_cast<std::size_t>(index)].name << "\t"
              << (code ? BlacklistStatusText(*code, Words()) : NotDownloadedText(Words())) << "\n";
  }
  // The result of the lists is only what is proposed here: after SIGINT or SIGTERM the usage text
  // promises 130 (128 + 2) or 143 (128 + 15).
  return stopSignals.ExitStatus(allSucceeded ? kExitOk : kExitFailed);
}

}  // namespace tavrel::cli
