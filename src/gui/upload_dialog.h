// The upload dialog (template 130): choose the device, choose the kind of record (its waiting
// records are listed at once), upload them. The query and upload jobs run on worker threads and
// post their reports through the dialog's port. The dialog's state says whether a job holds it:
// then the working controls are disabled and every way of closing is refused. "停止" asks a
// running upload to end after the record in flight.
#pragma once

#include <QPointer>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "template_dialog.h"
#include "upload/record_upload.h"
#include "upload/upload_port.h"
#include "window_jobs.h"

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tavrel::gui {

class CDeviceDriveCombo;
class MountTableWatcher;
class RecordListModel;

class CDlgUpload : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CDlgUpload(QWidget* parent = nullptr);

  // Empties the list and sets up the current kind's columns.
  void RebuildListColumns();
  // Checks the chosen device and starts the pending-record query job.
  void StartPendingQuery();

  // Reports of the jobs, applied on the dialog's thread.
  void OnQueryProgress(QueryCode code);
  void OnUploadProgress(UploadCode code, int number);

  // A job holds the dialog (the working controls are disabled).
  bool IsBusy() const { return m_state != State::kIdle; }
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
  // Enter outside a button asks to close, as Cancel does.
  void EnterElsewhere() override { reject(); }

 private:
  class Port;
  // What holds the dialog: nothing, a listing, an upload, an upload asked to stop (it ends as a
  // failure once the record in flight has its answer and its mark), or the end of the session,
  // which waits for the running job to end and then closes the dialog.
  enum class State { kIdle, kListing, kUploading, kStopping, kClosing };

  bool MayClose();
  void StartUpload();
  void StopUpload();
  void EnterState(State state);
  void SetWorkingControlsEnabled(bool enabled);
  void OnRowActivated(int row);
  // Enters `state` and runs `job` on a worker thread; false (after the box, back to idle) when
  // the thread cannot start. Starts nothing while closing.
  bool StartJob(State state, std::function<void(std::stop_token)> job, const QString& failureText);
  // The running job has sent its last report: idle again, or the dialog closes when closing.
  void JobEnded();
  void LookAtDeferredRootChange();
  // The count line, cut with "…" when it does not fit; then its tooltip holds it whole. A
  // `whole` given is the longer sentence `text` stands for, and always the tooltip.
  void SetCountText(const QString& text, const QString& whole = {});

  int m_nKind = 0;
  CDeviceDriveCombo* m_drive;
  QProgressBar* m_progress;
  QTableView* m_list;
  RecordListModel* m_model;
  QLabel* m_count;
  QButtonGroup* m_kinds;
  QPushButton* m_upload;
  QPushButton* m_exit;
  QPushButton* m_stop;
  MountTableWatcher* m_mounts;

  State m_state = State::kIdle;
  bool m_rootsChangedWhileBusy = false;
  // Disabling the focused control moves the focus on; it comes back when the job ends unless
  // the officer put it somewhere else meanwhile.
  QPointer<QWidget> m_focusBeforeHold;
  QPointer<QWidget> m_focusWhileHeld;
  std::optional<UploadOutcome> m_stoppedAt;  // the record the last upload run stopped at
  std::string m_selectAfterQuery;            // select this record once the list is fresh
  std::string m_unwritableJournal;           // the journal that could not be written, if any
  int m_settledFromJournal = 0;              // records of the last run settled without a send
  std::vector<std::string> m_notes;          // what the last run said about single records
  WindowJobs m_jobs{this};  // last: its jobs are joined before anything they use goes
};

}  // namespace tavrel::gui
