// The device sync window: the chosen device at a glance (each kind's waiting records, each
// blacklist's copy on the device and whether it is today's), the whole end-of-shift routine in
// one run (RunSync on a window job, its reports posted to the window), and the upload journal on
// a second page. The window's state says whether a run holds it: then the working controls are
// disabled and every way of closing is refused, as in the upload and download dialogs.
#pragma once

#include <QDialog>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devicedb/record_kind.h"
#include "download/blacklists.h"
#include "sync/device_summary.h"
#include "sync/sync_run.h"
#include "util/status.h"
#include "window_jobs.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tavrel::gui {

class CDeviceDriveCombo;
class CJournalPage;
class MountTableWatcher;

class CSyncWindow : public QDialog {
  Q_OBJECT
 public:
  // What holds the window: nothing, a run, or a run asked to stop (it ends after the record in
  // flight; lists on their way stop at once).
  enum class State { kIdle, kSyncing, kStopping };

  // Fills the device selector, selects the device that holds the collected-records database and
  // reads its summary.
  explicit CSyncWindow(QWidget* parent = nullptr);

  State state() const { return m_state; }

  // The mount table changed. While idle: with no device chosen, refill and select one as 刷新
  // does; when the chosen one is gone, refill (the counts and dates are read afresh). While a run
  // holds the window it is looked at again once the run has ended.
  void OnMountTableChanged();

 public slots:
  // The program is ending: a run is asked to stop and the window closes once it has ended (at
  // once when none runs).
  void StopJobsAndClose();
  // The closing rule: closes only while idle, otherwise says why not.
  void reject() override;

 signals:
  // A run has ended and its results are shown (the summary box included).
  void syncFinished();
  // The counts and dates read afresh are shown.
  void summaryShown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter presses the focused button and nothing else, as in the other dialogs.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Port;
  static constexpr int kLists = static_cast<int>(kBlacklists.size());

  // One row of the page per kind and per list.
  struct KindRow {
    QLabel* waiting = nullptr;
    QLabel* state = nullptr;
    int total = 0;          // the records its upload started with
    bool reported = false;  // the run has said something of it
  };
  struct ListRow {
    QLabel* copy = nullptr;
    QLabel* state = nullptr;
    std::optional<BlacklistProgress> reported;
    Status why;  // the reason of its failure, reported before the failure's code
  };
  // Bytes of a list's running fetch; written by its job, read by the window's timer.
  struct Transfer {
    std::atomic<std::int64_t> received{0};
  };

  void BuildSyncPage(QWidget* page);
  void RefillDeviceSelector();
  // Another device chosen (or the same afresh): the rows and the summary forget a run of
  // another device, then ReadSummary.
  void OnDeviceChosen();
  // The rows and the summary as before any run; with no device chosen, what to do.
  void ClearRunShown();
  // 全部设备 is offered while more than one handheld is plugged in.
  void OfferAllDevices();
  // Reads the chosen device's counts and dates on a job; ShowSummary shows them.
  void ReadSummary();
  void ShowSummary(unsigned reading, const DeviceSummary& summary);
  void StartSync();
  void RequestStop();
  void EnterState(State state);

  // Reports of the run, applied on the window's thread.
  void OnKindStarted(RecordKind kind, int waiting);
  void OnRecordAccepted(RecordKind kind, int accepted, int waiting);
  void OnKindFinished(RecordKind kind, int uploaded, const Status& why);
  void OnListProgress(int index, BlacklistProgress code);
  void OnListFailed(int index, const Status& why);
  // A run of several devices goes on to `root`: the rows show it from now on.
  void OnDeviceStarted(const std::string& root);
  void OnDeviceEnded(const std::string& root, const SyncResult& result);
  void OnRunEnded();
  void SettleKindsBefore(int kind);

  void ShowKindEnd(RecordKind kind, const KindSyncResult& result);
  void ShowListState(int index);
  void ShowTransfers();
  bool MayClose();

  QTabWidget* m_pages = nullptr;
  CJournalPage* m_journal = nullptr;
  CDeviceDriveCombo* m_drive = nullptr;
  QPushButton* m_refresh = nullptr;
  QCheckBox* m_allDevices = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_close = nullptr;
  QLabel* m_summary = nullptr;
  QTimer* m_transferTimer = nullptr;
  MountTableWatcher* m_mounts = nullptr;
  std::array<KindRow, kRecordKindCount> m_kinds;
  std::array<ListRow, kBlacklists.size()> m_lists;
  std::array<Transfer, kBlacklists.size()> m_transfers;

  State m_state = State::kIdle;
  bool m_closeWhenEnded = false;  // the program is ending
  bool m_mountsChangedWhileBusy = false;
  unsigned m_reading = 0;  // the latest summary reading; an older one's answer is dropped
  std::string m_unwritableJournal;
  std::vector<std::string> m_notes;  // what the run said about single records
  std::string m_shownRoot;           // the device the rows and the summary are about
  // What the run said of each device: its figures and headlines; the details behind them.
  QStringList m_runReport, m_runDetails;
  bool m_runFailed = false;
  int m_runDevices = 0;

  // Last: a job still running when the window goes (the closing rule normally prevents that) is
  // asked to stop and joined before anything it uses goes; its later reports are dropped.
  WindowJobs m_jobs{this};
};

}  // namespace tavrel::gui
