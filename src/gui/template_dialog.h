// What the program's three task windows (main, upload, download) share: the template's title,
// font and fixed size, a minimise and a close box and no maximise box, the template's picture
// painted behind the controls, and Enter pressing the button that has the focus.
#pragma once

#include <QDialog>
#include <QString>

#include "dialog_units.h"

namespace tavrel::gui {

class CTemplateDialog : public QDialog {
  Q_OBJECT
 public:
  struct Frame {
    QString caption;
    DialogFont font;
    int width, height;  // dialog units
    int picture;        // artwork id (artwork.h)
  };

 protected:
  CTemplateDialog(QWidget* parent, const Frame& frame);

  // Enter presses the focused button; anywhere else it calls EnterElsewhere().
  void keyPressEvent(QKeyEvent* event) override;
  // Nothing, unless a window says otherwise.
  virtual void EnterElsewhere() {}
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_picture;
};

}  // namespace tavrel::gui
