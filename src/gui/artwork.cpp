#include "artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QMap>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include "dialog_units.h"

namespace tavrel::gui {

namespace {

QFont TitleFont(int pixelSize, bool bold) {
  QFont font = TemplateFont(DialogFont::kSong9pt);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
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
  p.setPen(QPen(QColor(255, 255, 255), r.width() / 24));
  p.setBrush(fill);
  p.drawPath(shield);
  p.setPen(QColor(20, 52, 110));
  p.setFont(TitleFont(static_cast<int>(r.height() * 0.5), true));
  p.drawText(r.adjusted(0, -r.height() * 0.05, 0, 0), Qt::AlignCenter, "O");
}

QImage MainBackground() {
  QImage image(720, 360, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 360);
  sky.setColorAt(0, QColor(16, 58, 120));
  sky.setColorAt(1, QColor(32, 120, 170));
  p.fillRect(image.rect(), sky);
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
  strip.setColorAt(0.35, QColor(236, 242, 248));
  p.fillRect(QRectF(0, 334, 720, 26), strip);
  DrawShield(p, QRectF(36, 30, 70, 84));
  p.setPen(QColor(255, 255, 255));
  p.setFont(TitleFont(40, true));
  p.drawText(QRectF(120, 34, 420, 50), Qt::AlignLeft | Qt::AlignVCenter, "Orlisk");
  p.setFont(TitleFont(30, true));
  p.drawText(QRectF(122, 84, 420, 40), Qt::AlignLeft | Qt::AlignVCenter, "上传与下载");
  p.setFont(TitleFont(14, false));
  p.setPen(QColor(210, 230, 250));
  p.drawText(QRectF(124, 126, 420, 24), Qt::AlignLeft | Qt::AlignVCenter,
             "检查站数据采集终端 · 采集信息上传 · 黑名单下载");
  return image;
}

QImage Banner(const QString& title) {
  QImage image(605, 60, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 605, 0);
  band.setColorAt(0, QColor(16, 58, 120));
  band.setColorAt(1, QColor(40, 140, 190));
  p.fillRect(image.rect(), band);
  DrawShield(p, QRectF(14, 8, 36, 44));
  p.setPen(QColor(255, 255, 255));
  p.setFont(TitleFont(24, true));
  p.drawText(QRectF(64, 0, 520, 60), Qt::AlignLeft | Qt::AlignVCenter, title);
  return image;
}

QImage Icon() {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawShield(p, QRectF(10, 4, 76, 88));
  return image;
}

}  // namespace

QImage DialogArtwork(int id) {
  static QMutex mutex;
  static QMap<int, QImage> cache;
  QMutexLocker lock(&mutex);
  if (!cache.contains(id)) {
    switch (id) {
      case kMainBackground: cache.insert(id, MainBackground()); break;
      case kUploadBanner: cache.insert(id, Banner("采集信息上传")); break;
      case kDownloadBanner: cache.insert(id, Banner("黑名单下载")); break;
      case 128: cache.insert(id, Icon()); break;
      default: return QImage();
    }
  }
  return cache.value(id);
}

QIcon AppIcon() { return QIcon(QPixmap::fromImage(DialogArtwork(128))); }

void PaintDialogBitmap(QWidget*, QPainter& painter, int id) {
  const QImage image = DialogArtwork(id);
  if (image.isNull()) return;
  painter.drawImage(QPoint(0, 0), image);
}

}  // namespace tavrel::gui
