#include "focus_frame_style.h"

#include <QPainter>
#include <QStyleOption>

namespace tavrel::gui {

namespace {

constexpr int kFrameWidth = 2;
// Inside the button's own border, on its face: the frame stands out whatever the button stands on
// (the main window's buttons stand on a blue picture).
constexpr int kFrameInset = 2;

}  // namespace

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  // Filled bands rather than a pen: no antialiasing or pen rounding can thin them.
  const QRect r = option->rect.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
  const QColor colour = option->palette.color(QPalette::Highlight);
  painter->save();
  painter->fillRect(QRect(r.left(), r.top(), r.width(), kFrameWidth), colour);
  painter->fillRect(QRect(r.left(), r.bottom() - kFrameWidth + 1, r.width(), kFrameWidth), colour);
  painter->fillRect(QRect(r.left(), r.top(), kFrameWidth, r.height()), colour);
  painter->fillRect(QRect(r.right() - kFrameWidth + 1, r.top(), kFrameWidth, r.height()), colour);
  painter->restore();
}

}  // namespace tavrel::gui
