/*
 * Draws the program's pictures with QPainter and hands them out as images. DialogArtwork looks in
 * a cache keyed by id, ratio and translated words, and on a miss calls the drawing function for
 * that id, which paints on a Canvas allocated in device pixels but addressed in logical ones. The
 * shield in each picture comes from DrawShield, which PaintIcon also offers to a caller's own
 * painter. IconArtwork and AppIcon draw afresh without the cache, while PaintDialogBitmap goes
 * through it.
 */
#include "artwork.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QMap>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QTransform>
#include <QtMath>

#include <tuple>

#include "dialog_units.h"

namespace tavrel::gui {

namespace {

QFont TitleFont(int pixelSize, bool bold) {
  QFont font = TemplateFont(DialogFont::kSong9pt);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The shield's letter as an outline, so it is the same shape at every size and in an SVG
// that no font is needed to show.
QPainterPath Letter(const QRectF& r) {
  constexpr int kDrawnAt = 100;
  QPainterPath letter;
  letter.addText(0, 0, TitleFont(kDrawnAt, true), "O");
  // A 100-pixel font is shrunk to one of half the shield's height: for a shield 88 high the factor
  // is 0.44, which amounts to a 44-pixel font.
  const qreal scale = r.height() * 0.5 / kDrawnAt;
  letter = QTransform::fromScale(scale, scale).map(letter);
  // The outline's bounding box is what gets centred, not its text origin, which lies on the
  // baseline. The target is raised by 2.5% of the height, 2.2 for a shield 88 high.
  const QPointF centre(r.center().x(), r.center().y() - r.height() * 0.025);
  letter.translate(centre - letter.boundingRect().center());
  return letter;
}

void DrawShield(QPainter& p, const QRectF& r) {
  QPainterPath shield;
  shield.moveTo(r.center().x(), r.top());
  shield.lineTo(r.right(), r.top() + r.height() * 0.18);
  shield.cubicTo(r.right(), r.top() + r.height() * 0.65, r.center().x() + r.width() * 0.2,
                 r.bottom() - r.height() * 0.1, r.center().x(), r.bottom());
  shield.cubicTo(r.center().x() - r.width() * 0.2, r.bottom() - r.height() * 0.1, r.left(),
                 r.top() + r.height() * 0.65, r.left(), r.top() + r.height() * 0.18);
  shield.closeSubpath();
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, QColor(255, 214, 92));
  fill.setColorAt(1, QColor(214, 150, 30));
  // The border grows with the shield: 1.5 wide on the banners' 36, about 3.2 on the icon's 76.
  p.setPen(QPen(QColor(255, 255, 255), r.width() / 24));
  p.setBrush(fill);
  p.drawPath(shield);
  p.fillPath(Letter(r), QColor(20, 52, 110));
}

// An image of `size` pixels with `ratio` device pixels to each; a painter on it draws in pixels.
QImage Canvas(QSize size, qreal ratio, QImage::Format format) {
  // Rounded up so that a fractional ratio does not cut off the edge: 605 at a ratio of 1.25 is
  // 756.25 and becomes 757.
  QImage image(qCeil(size.width() * ratio), qCeil(size.height() * ratio), format);
  image.setDevicePixelRatio(ratio);
  return image;
}

// The words picture `id` shows, in the user's language.
QStringList WordsOf(int id) {
  // QT_TRANSLATE_NOOP at the calls marks the literals for extraction, since the lookup here sees
  // only a variable.
  const auto word = [](const char* text) { return QCoreApplication::translate("Artwork", text); };
  switch (id) {
    case kMainBackground:
      return {word(QT_TRANSLATE_NOOP("Artwork", "上传与下载")),
              word(QT_TRANSLATE_NOOP("Artwork", "检查站数据采集终端 · 采集信息上传 · 黑名单下载"))};
    case kUploadBanner: return {word(QT_TRANSLATE_NOOP("Artwork", "采集信息上传"))};
    case kDownloadBanner: return {word(QT_TRANSLATE_NOOP("Artwork", "黑名单下载"))};
    default: return {};
  }
}

QImage MainBackground(const QStringList& words, qreal ratio) {
  QImage image = Canvas(QSize(720, 360), ratio, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 360);
  sky.setColorAt(0, QColor(16, 58, 120));
  sky.setColorAt(1, QColor(32, 120, 170));
  p.fillRect(QRectF(0, 0, 720, 360), sky);
  // A highway running into the distance.
  QPainterPath road;
  road.moveTo(40, 360);
  road.lineTo(250, 170);
  road.lineTo(290, 170);
  road.lineTo(520, 360);
  p.fillPath(road, QColor(60, 66, 78));
  p.setPen(QPen(QColor(250, 250, 250), 4, Qt::DashLine));
  p.drawLine(QPointF(270, 175), QPointF(280, 360));
  // Panel behind the buttons.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRoundedRect(QRectF(565, 60, 140, 270), 10, 10);
  // A pale strip under the grey customer-service line keeps it readable.
  QLinearGradient strip(0, 334, 0, 360);
  strip.setColorAt(0, QColor(236, 242, 248, 0));
  // Both stops share one colour and differ only in opacity, so the strip fades in over its first 9
  // pixels (35% of 26) and is solid from about y 343 down.
  strip.setColorAt(0.35, QColor(236, 242, 248));
  p.fillRect(QRectF(0, 334, 720, 26), strip);
  DrawShield(p, QRectF(36, 30, 70, 84));
  p.setPen(QColor(255, 255, 255));
  p.setFont(TitleFont(40, true));
  p.drawText(QRectF(120, 34, 420, 50), Qt::AlignLeft | Qt::AlignVCenter, "Orlisk");
  p.setFont(TitleFont(30, true));
  p.drawText(QRectF(122, 84, 420, 40), Qt::AlignLeft | Qt::AlignVCenter, words.value(0));
  p.setFont(TitleFont(14, false));
  p.setPen(QColor(210, 230, 250));
  p.drawText(QRectF(124, 126, 420, 24), Qt::AlignLeft | Qt::AlignVCenter, words.value(1));
  return image;
}

QImage Banner(const QString& title, qreal ratio) {
  QImage image = Canvas(QSize(605, 60), ratio, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 605, 0);
  band.setColorAt(0, QColor(16, 58, 120));
  band.setColorAt(1, QColor(40, 140, 190));
  p.fillRect(QRectF(0, 0, 605, 60), band);
  DrawShield(p, QRectF(14, 8, 36, 44));
  p.setPen(QColor(255, 255, 255));
  p.setFont(TitleFont(24, true));
  p.drawText(QRectF(64, 0, 520, 60), Qt::AlignLeft | Qt::AlignVCenter, title);
  return image;
}

QImage Icon(int size, qreal ratio) {
  QImage image = Canvas(QSize(size, size), ratio, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the shield leaves the corners unpainted.
  image.fill(Qt::transparent);
  QPainter p(&image);
  PaintIcon(p, QRectF(0, 0, size, size));
  return image;
}

}  // namespace

QImage DialogArtwork(int id, qreal devicePixelRatio) {
  // Written as a negation so that NaN, for which `> 0` is false, is refused too.
  if (!(devicePixelRatio > 0)) return QImage();
  static QMutex mutex;
  // Drawn again when the language changes, which only tests do.
  static QMap<std::tuple<int, qreal, QStringList>, QImage> cache;
  const QStringList words = WordsOf(id);
  const std::tuple<int, qreal, QStringList> key(id, devicePixelRatio, words);
  // Held through the drawing, so two threads asking for the same missing key cannot both draw it,
  // and the map does not change under a reader.
  QMutexLocker lock(&mutex);
  if (!cache.contains(key)) {
    switch (id) {
      case kMainBackground: cache.insert(key, MainBackground(words, devicePixelRatio)); break;
      case kUploadBanner:
      case kDownloadBanner: cache.insert(key, Banner(words.value(0), devicePixelRatio)); break;
      case kIcon: cache.insert(key, Icon(96, devicePixelRatio)); break;
      default: return QImage();
    }
  }
  return cache.value(key);
}

void PaintIcon(QPainter& painter, const QRectF& bounds) {
  // Laid out on a 96-pixel square and scaled to the bounds.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The translation comes before the scaling, so it stays in the caller's units. For 48×48 bounds
  // the scale is 0.5, and the shield laid out at (10, 4) lands 5 and 2 units in from the corner.
  painter.translate(bounds.topLeft());
  painter.scale(bounds.width() / 96, bounds.height() / 96);
  DrawShield(painter, QRectF(10, 4, 76, 88));
  painter.restore();
}

QImage IconArtwork(int size) { return size > 0 ? Icon(size, 1) : QImage(); }

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(IconArtwork(size)));
  }
  return icon;
}

void PaintDialogBitmap(QWidget*, QPainter& painter, int id) {
  // The image carries its ratio, so at a ratio of 2 a banner of 1210×120 pixels still covers
  // 605×60 units of the painter.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
  const QImage image = DialogArtwork(id, ratio);
  if (image.isNull()) return;
  painter.drawImage(QPointF(0, 0), image);
}

}  // namespace tavrel::gui
