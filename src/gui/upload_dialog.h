// The upload dialog (template 130): choose the device, choose the kind of record (its waiting
// records are listed at once), upload them. The query and upload jobs run on worker threads and
// report through the dialog's port; while one runs the working controls are disabled and every
// way of closing is refused.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "job_threads.h"
#include "upload/record_upload.h"
#include "upload/upload_port.h"

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tavrel::gui {

class CDeviceDriveCombo;
class MountTableWatcher;
class RecordListModel;

class CDlgUpload : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgUpload(QWidget* parent = nullptr);
  ~CDlgUpload() override;

  // Empties the list and sets up the current kind's columns.
  void RebuildListColumns();
  // Checks the chosen device and starts the pending-record query job.
  void StartPendingQuery();

  // Reports of the jobs, applied on the dialog's thread.
  void OnQueryProgress(QueryCode code);
  void OnUploadProgress(UploadCode code, int number);

  // A job holds the dialog (the working controls are disabled).
  bool IsBusy() const;
  RecordListModel* listModel() const { return m_model; }

 public slots:
  // The session ends: stop the running job (a call in flight is cut short; that record stays
  // waiting) and close once it has ended.
  void StopJobsAndClose();
  // The mount table changed: select a device that appeared, forget one that went.
  void OnDeviceRootsChanged();

 signals:
  // A job sent its last report (for whoever waits on the dialog: tests, benchmarks).
  void jobFinished();

 protected:
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Port;

  bool MayClose();
  void StartUpload();
  void SetWorkingControlsEnabled(bool enabled);
  void OnRowActivated(int row);
  // Runs `job` on a worker thread; false (after the box) when the thread cannot start.
  bool StartJob(std::function<void()> job, const QString& failureText);
  void JobEnded();
  void LookAtDeferredRootChange();

  int m_nKind = 0;
  CDeviceDriveCombo* m_drive;
  QProgressBar* m_progress;
  QTableView* m_list;
  RecordListModel* m_model;
  QLabel* m_count;
  QButtonGroup* m_kinds;
  QPushButton* m_upload;
  QPushButton* m_exit;
  MountTableWatcher* m_mounts;

  std::unique_ptr<Port> m_port;
  JobThreads m_jobs;
  std::stop_source m_stop;
  bool m_closeWhenIdle = false;
  bool m_rootsChangedWhileBusy = false;
  // Disabling the focused control moves the focus on; it comes back when the job ends unless
  // the officer put it somewhere else meanwhile.
  QPointer<QWidget> m_focusBeforeHold;
  QPointer<QWidget> m_focusWhileHeld;
  std::optional<UploadOutcome> m_stoppedAt;  // the record the last upload run stopped at
  std::string m_selectAfterQuery;            // select this record once the list is fresh
  std::string m_unwritableJournal;           // the journal that could not be written, if any
  int m_settledFromJournal = 0;              // records of the last run settled without a send
};

}  // namespace tavrel::gui
