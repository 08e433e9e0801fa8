// The blacklist download dialog (template 133): choose the device, start one list or all eight,
// watch each list's status, reset, leave. Each started list runs its download job on a thread of
// its own. A list's state lives in its status text, and the dialog is busy while any status
// ends in "...": then the shared controls are disabled and every way of closing is refused.
#pragma once

#include <QDialog>

#include <array>
#include <atomic>
#include <cstdint>
#include <list>

#include "download/blacklists.h"
#include "report_channel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tavrel::gui {

class CDeviceDriveCombo;
class MountTableWatcher;

class CDlgDownload : public QDialog {
  Q_OBJECT
 public:
  // Fills the device selector and selects the device's root.
  explicit CDlgDownload(QWidget* parent = nullptr);
  // Normally every job has ended by now (the closing rule). Any job still running is asked to
  // stop and joined; its later reports are dropped.
  ~CDlgDownload() override;

  // A job's report: list `index` entered state `code`. Dialog's thread.
  void OnBlacklistProgress(int code, int index);

  // The mount table changed. While idle: with no device chosen, refill and select one as
  // "刷新" does; when the chosen root is gone, refill and leave nothing selected. While busy
  // it is looked at again once the dialog is idle.
  void OnMountTableChanged();

 public slots:
  // The program is ending: asks every running job to stop, starts no more, and closes the
  // dialog once the last one has reported its end (at once when none runs).
  void StopJobsAndClose();
  // The closing rule: closes only while the exit button is enabled, otherwise says why not.
  void reject() override;

 signals:
  // A report has been applied.
  void progressApplied(int code, int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Job;
  class JobPort;
  // Bytes of a list's running fetch; written by its job, read by the dialog's timer.
  struct Transfer {
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> total{-1};
  };
  static constexpr int kLists = static_cast<int>(kBlacklists.size());

  bool CheckDeviceReady();
  void StartList(int index);
  void DownloadAll();
  void Reset();
  void UpdateCommonControls();
  void SetSharedControlsEnabled(bool enabled);
  void ShowTransferStage(int index, BlacklistProgress progress);
  void ApplyJobReport(Job& job, BlacklistProgress code);
  void ShowTransfers();
  void ShowTransfer(int index);
  void RefillDeviceSelector();

  CDeviceDriveCombo* m_drive = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_exit = nullptr;
  QPushButton* m_reset = nullptr;
  QPushButton* m_downloadAll = nullptr;
  std::array<QPushButton*, kBlacklists.size()> m_listButtons{};
  std::array<QLabel*, kBlacklists.size()> m_statusLabels{};
  std::array<QProgressBar*, kBlacklists.size()> m_transferBars{};
  std::array<Transfer, kBlacklists.size()> m_transfers;
  QTimer* m_transferTimer = nullptr;
  MountTableWatcher* m_mounts = nullptr;
  bool m_mountsChangedWhileBusy = false;
  bool m_stopping = false;

  ReportChannel m_reports{this};
  std::list<Job> m_jobs;  // started jobs whose threads are not joined yet
};

}  // namespace tavrel::gui
