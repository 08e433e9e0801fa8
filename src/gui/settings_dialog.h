// The settings dialog (template 132): address and port of the upload and download servers.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;

namespace tavrel::gui {

class CDlgSettings : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgSettings(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnApply();

  QLineEdit* m_uploadIp;
  QLineEdit* m_uploadPort;
  QLineEdit* m_downloadIp;
  QLineEdit* m_downloadPort;
  // What the four fields showed when the dialog opened, as UTF-8. A value from the file that
  // is not UTF-8 (the handheld's code page) shows decoded; left as shown, its bytes are kept.
  std::array<std::string, 4> m_shown;
};

}  // namespace tavrel::gui
