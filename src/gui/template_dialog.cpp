/*
 * Gives a task window its template look from a Frame: title, font, fixed size and background
 * picture. It also takes Enter away from QDialog, which would press the default button: a focused,
 * enabled push button is clicked, and otherwise EnterElsewhere() decides.
 */
#include "template_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "artwork.h"

namespace tavrel::gui {

CTemplateDialog::CTemplateDialog(QWidget* parent, const Frame& frame)
    : QDialog(parent), m_picture(frame.picture) {
  setWindowTitle(frame.caption);
  setFont(TemplateFont(frame.font));
  // Only the hints named here reach the window manager: close and minimise, no maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(DluSize(frame.font, frame.width, frame.height));
}

void CTemplateDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
    button->click();
  } else {
    EnterElsewhere();
  }
}

void CTemplateDialog::paintEvent(QPaintEvent* event) {
  {
    // The braces end this painter before the base class handles the event, since a widget takes
    // only one active painter at a time.
    QPainter painter(this);
    PaintDialogBitmap(this, painter, m_picture);
  }
  QDialog::paintEvent(event);
}

}  // namespace tavrel::gui
