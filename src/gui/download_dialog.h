// The blacklist download dialog (template 133): choose the device, start one list or all eight,
// watch each list's status and bytes, stop the running lists, reset, leave. Each started list runs
// its download job on a thread of its own, which posts its reports. The dialog keeps each list's
// state, and from it the list's status text, the reason of a failure (the status's tooltip) and
// its button; it is busy while a list is in progress (started and not yet ended, the state of a
// status that ends in "...") or while "download all" is starting the lists: then the shared
// controls are disabled, every way of closing is refused and only "停止" is there to end it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "download/blacklists.h"
#include "template_dialog.h"
#include "util/status.h"
#include "window_jobs.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tavrel {
class DeviceRoomPlan;
}  // namespace tavrel

namespace tavrel::gui {

class CDeviceDriveCombo;
class MountTableWatcher;
class TransferBar;

class CDlgDownload : public CTemplateDialog {
  Q_OBJECT
 public:
  // Fills the device selector and selects the device's root.
  explicit CDlgDownload(QWidget* parent = nullptr);

  // A job's report: list `index` entered state `code`. Dialog's thread.
  void OnBlacklistProgress(int code, int index);

  // The mount table changed. While idle: with no device chosen, or the chosen root gone, refill
  // and select one as "刷新" does (nothing when no device remains). While busy it is looked at
  // again once the dialog is idle.
  void OnMountTableChanged();

 public slots:
  // The program is ending: asks every running job to stop, starts no more, and closes the
  // dialog once the last one has reported its end (at once when none runs).
  void StopJobsAndClose();
  // The closing rule: closes only while no list is in progress, otherwise says why not.
  void reject() override;

 signals:
  // A report has been applied.
  void progressApplied(int code, int index);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class JobPort;
  // What the dialog knows of one list.
  struct ListState {
    std::optional<BlacklistProgress> reported;  // its last report; none: not downloaded
    std::optional<Status> why;  // why its last run failed, as its job said
    bool starting = false;      // its job has started and not reported yet
    bool stopAsked = false;     // its running job has been asked to stop

    bool InProgress() const { return starting || (reported && !IsFinal(*reported)); }
    bool Failed() const {
      return reported == BlacklistProgress::kDownloadFailed ||
             reported == BlacklistProgress::kUpdateFailed;
    }
    // Its job ended because it was asked to, not because anything went wrong.
    bool Stopped() const { return Failed() && why && why->code() == StatusCode::kStopped; }
    // Its button: for a first try, or another after a failure; a success waits for reset.
    bool MayStart() const {
      return !InProgress() && reported != BlacklistProgress::kSucceeded;
    }
  };
  // Bytes of a list's running fetch; set to none before its job starts, then written by the job
  // and read by the dialog's timer.
  struct Transfer {
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> total{-1};
  };
  static constexpr int kLists = static_cast<int>(kBlacklists.size());

  bool CheckDeviceReady();
  void StartList(int index);
  void DownloadAll();
  // Asks every running list to stop; their old copies stay on the device.
  void StopLists();
  void Reset();
  // Some list's job has not ended yet.
  bool JobsRunning() const;
  bool IsBusy() const;
  void ShowList(int index);
  void ShowSharedControls();
  void ShowTransferStage(int index, BlacklistProgress progress);
  void ApplyJobReport(int index, BlacklistProgress code);
  void ApplyJobFailure(int index, const Status& why);
  void ShowTransfers();
  void ShowTransfer(int index);
  void RefillDeviceSelector();

  CDeviceDriveCombo* m_drive = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_exit = nullptr;
  QPushButton* m_reset = nullptr;
  QPushButton* m_downloadAll = nullptr;
  QPushButton* m_stop = nullptr;
  std::array<QPushButton*, kBlacklists.size()> m_listButtons{};
  std::array<QLabel*, kBlacklists.size()> m_statusLabels{};
  std::array<TransferBar*, kBlacklists.size()> m_transferBars{};
  std::array<Transfer, kBlacklists.size()> m_transfers;
  QTimer* m_transferTimer = nullptr;
  MountTableWatcher* m_mounts = nullptr;

  std::array<ListState, kBlacklists.size()> m_lists;
  // An in-progress report for an index outside the table holds the dialog until a final one.
  bool m_unlistedInProgress = false;
  bool m_startingAll = false;  // "download all" is starting the lists
  bool m_stopping = false;     // the program is ending: no more starts, close once all ended
  bool m_mountsChangedWhileBusy = false;
  // Shared by the lists on their way together.
  std::shared_ptr<DeviceRoomPlan> m_roomPlan;

  // Last: a job still running when the dialog goes (the closing rule normally prevents that) is
  // asked to stop and joined before anything it uses goes; its later reports are dropped.
  WindowJobs m_jobs{this};
};

}  // namespace tavrel::gui
