// The program's pictures, drawn by the program itself at their fixed sizes: background 134
// (main window, 720×360), banners 136 (upload, 605×60) and 137 (download, 605×60), icon 128
// (96×96). Each is drawn once and kept.
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;
class QWidget;

namespace tavrel::gui {

inline constexpr int kMainBackground = 134;
inline constexpr int kUploadBanner = 136;
inline constexpr int kDownloadBanner = 137;

// The picture of resource `id`; a null image for an unknown id.
QImage DialogArtwork(int id);
QIcon AppIcon();

// Paints picture `id` unscaled at the top-left of `window`'s client area; an unknown id paints
// nothing, leaving the background as the system paints it.
void PaintDialogBitmap(QWidget* window, QPainter& painter, int id);

}  // namespace tavrel::gui
