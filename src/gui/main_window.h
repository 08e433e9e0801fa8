// The main window (template 102): one button per task and the customer-service line. The
// whole program runs inside its modal loop.
#pragma once

#include <string>

#include "template_dialog.h"
#include "window_jobs.h"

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

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OpenUploadDialog();
  void OpenDownloadDialog();

  QLabel* m_serviceLine;
  std::string m_strServiceInfo;
  // The service-line job. Leaving the program never waits for the web service: the stop cuts
  // the network wait at once, and a job still stuck in name resolution is left to finish alone.
  WindowJobs m_jobs{this, std::chrono::seconds(1)};
};

}  // namespace tavrel::gui
