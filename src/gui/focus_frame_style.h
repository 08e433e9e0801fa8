// The program's look with one change: a push button that has the focus is framed all round on its
// face, two pixels wide, in the highlight colour, so that the officer sees at a glance which button
// Enter presses. Everything else is drawn by the style it wraps.
#pragma once

#include <QProxyStyle>

namespace tavrel::gui {

class FocusFrameStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Wraps the style named `baseKey` (QStyleFactory's names), the platform's default when empty
  // or unknown.
  explicit FocusFrameStyle(const QString& baseKey = {}) : QProxyStyle(baseKey) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

}  // namespace tavrel::gui
