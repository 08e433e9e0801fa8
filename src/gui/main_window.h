// The main window (template 102): one button per task and the customer-service line, and beside
// that line a hint about the plugged-in devices while no other window is open. The whole program
// runs inside its modal loop.
#pragma once

#include <string>
#include <vector>

#include "device_hint.h"
#include "template_dialog.h"
#include "window_jobs.h"

class QDialog;
class QLabel;

namespace tavrel::gui {

class CTavrelDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  // Makes sure the settings file exists, then starts the job that fetches the service line.
  explicit CTavrelDlg(QWidget* parent = nullptr);

  // A system-menu command: ids 16 to 31 open the About box. False for other ids.
  bool HandleSystemCommand(unsigned id);

  // Shows the worker's answer: "客服电话：" and the trimmed text, or nothing.
  void OnServiceInfo(const std::string& text);

 signals:
  void serviceInfoShown();
  // A look at the devices has been applied to the hint (shown, changed or taken away).
  void deviceHintShown();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OpenUploadDialog();
  void OpenDownloadDialog();
  void OpenSyncWindow();
  // Runs `dialog` modally; meanwhile the hint is gone, and it is read afresh once it closes.
  void RunModal(QDialog& dialog);
  // Looks for the devices (every candidate root that holds the collected-records database) and
  // summarises each on a job; ShowDeviceHint shows what it found.
  void LookForDevice();
  void ShowDeviceHint(unsigned reading, const std::vector<HintedDevice>& devices);

  QLabel* m_serviceLine;
  QLabel* m_deviceHint;
  std::string m_strServiceInfo;
  int m_dialogsOpen = 0;
  unsigned m_hintReading = 0;  // the latest look; an older one's answer is dropped
  bool m_looking = false;      // a look is under way
  bool m_lookAgain = false;    // something changed while it was
  std::vector<std::string> m_lookedAtRoots;  // the candidate roots of the last look
  int m_comparesSinceLook = 0;
  // The service-line job. Leaving the program never waits for the web service: the stop cuts
  // the network wait at once, and a job still stuck in name resolution is left to finish alone.
  WindowJobs m_jobs{this, std::chrono::seconds(1)};
};

}  // namespace tavrel::gui
