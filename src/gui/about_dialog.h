// The About box (template 100).
#pragma once

#include <QDialog>

namespace tavrel::gui {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tavrel::gui
