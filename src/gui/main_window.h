// The main window (template 102): one button per task and the customer-service line. The
// whole program runs inside its modal loop.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QLabel;

namespace tavrel::gui {

class ServiceInfoWorker;

class CTavrelDlg : public QDialog {
  Q_OBJECT
 public:
  // Makes sure the settings file exists, then starts the service-information worker.
  explicit CTavrelDlg(QWidget* parent = nullptr);
  ~CTavrelDlg() override;

  // A system-menu command: ids 16 to 31 open the About box. False for other ids.
  bool HandleSystemCommand(unsigned id);

  // Shows the worker's answer: "客服电话：" and the trimmed text, or nothing.
  void OnServiceInfo(const std::string& text);

 signals:
  void serviceInfoShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OpenUploadDialog();
  void OpenDownloadDialog();

  QLabel* m_serviceLine;
  std::unique_ptr<ServiceInfoWorker> m_serviceInfo;
  std::string m_strServiceInfo;
};

}  // namespace tavrel::gui
