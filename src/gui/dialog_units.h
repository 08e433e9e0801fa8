// Places a dialog template's geometry, given in dialog units, in pixels. The scale comes from
// the template's font: at 96 dpi, 9 pt "宋体" averages 6×12 pixels per character and 8 pt
// "MS Shell Dlg" 6×13; a dialog unit is a quarter of the width and an eighth of the height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace tavrel::gui {

enum class DialogFont { kSong9pt, kShellDlg8pt };

QRect DluRect(DialogFont font, int x, int y, int width, int height);
QSize DluSize(DialogFont font, int width, int height);

// The point size and CJK family used to draw a template's texts.
QFont TemplateFont(DialogFont font);

}  // namespace tavrel::gui
