/*
 * Converts dialog units to pixels with fixed base units for each font, not measured ones, so
 * layouts do not depend on which of TemplateFont's families is found.
 */
#include "dialog_units.h"

#include <QFont>
#include <QStringList>

namespace tavrel::gui {

namespace {

struct BaseUnits {
  int x, y;
};

BaseUnits UnitsOf(DialogFont font) {
  return font == DialogFont::kSong9pt ? BaseUnits{6, 12} : BaseUnits{6, 13};
}

// Adding half the divisor rounds to the nearest pixel: 11 units across are 66 / 4 = 16.5, giving
// 17.
int Scale(int value, int base, int divisor) { return (value * base + divisor / 2) / divisor; }

}  // namespace

QRect DluRect(DialogFont font, int x, int y, int width, int height) {
  const BaseUnits u = UnitsOf(font);
  const int left = Scale(x, u.x, 4), top = Scale(y, u.y, 8);
  // The far edges are rounded, not the width, so adjoining boxes meet: x 1 with width 1 runs from
  // pixel 2 to 3, where a box at x 2 starts.
  return QRect(left, top, Scale(x + width, u.x, 4) - left, Scale(y + height, u.y, 8) - top);
}

QSize DluSize(DialogFont font, int width, int height) {
  const BaseUnits u = UnitsOf(font);
  return QSize(Scale(width, u.x, 4), Scale(height, u.y, 8));
}

QFont TemplateFont(DialogFont font) {
  QFont f;
  f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("SimSun")});
  f.setPixelSize(font == DialogFont::kSong9pt ? 12 : 11);
  return f;
}

}  // namespace tavrel::gui
