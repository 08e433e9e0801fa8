// The program's pictures, drawn by the program itself at their fixed sizes: background 134
// (main window, 720×360), banners 136 (upload, 605×60) and 137 (download, 605×60), icon 128
// (96×96). Sizes are in pixels at a device-pixel ratio of 1; a screen with more device pixels
// per pixel gets the same picture drawn with more of them, never a scaled-up copy. Each is
// drawn once per ratio and kept.
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;
class QRectF;
class QWidget;

namespace tavrel::gui {

inline constexpr int kMainBackground = 134;
inline constexpr int kUploadBanner = 136;
inline constexpr int kDownloadBanner = 137;
inline constexpr int kIcon = 128;

// The picture of resource `id` drawn for `devicePixelRatio`: its size in device pixels is the
// fixed size times the ratio (rounded up), and the image carries the ratio. A null image for
// an unknown id or a ratio that is not positive.
QImage DialogArtwork(int id, qreal devicePixelRatio = 1);

// The icon's artwork in `bounds` of `painter`, as paths and gradients: the same shield at every
// size, and in every format the painter writes (pixels or SVG).
void PaintIcon(QPainter& painter, const QRectF& bounds);
// The icon drawn at `size`×`size` device pixels on a transparent ground.
QImage IconArtwork(int size);
// The window icon, drawn at the sizes desktops ask for.
QIcon AppIcon();

// Paints picture `id` unscaled at the top-left of `window`'s client area, drawn for the
// device-pixel ratio of the painter's device; an unknown id paints nothing, leaving the
// background as the system paints it.
void PaintDialogBitmap(QWidget* window, QPainter& painter, int id);

}  // namespace tavrel::gui
