// Writes the program's own icon artwork as icon-theme pictures, so the menu entry shows the
// same shield as the windows:
//   tavrel-icon OUTPUT_DIR NAME SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/NAME.png for each SIZE, each drawn at its size, and
// OUTPUT_DIR/scalable/apps/NAME.svg. Run at build time with QT_QPA_PLATFORM=offscreen; the
// shield's letter is taken from a font.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <iostream>

#include "artwork.h"

namespace {

// The SVG's own size: the one the artwork is laid out on.
constexpr int kSvgSize = 96;

bool WriteSvg(const QString& file) {
  QSvgGenerator svg;
  svg.setFileName(file);
  svg.setSize(QSize(kSvgSize, kSvgSize));
  svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
  svg.setTitle("Tavrel");
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  tavrel::gui::PaintIcon(painter, QRectF(0, 0, kSvgSize, kSvgSize));
  return painter.end();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 4) {
    std::cerr << "usage: tavrel-icon OUTPUT_DIR NAME SIZE...\n";
    return 2;
  }
  const QDir out(args[1]);
  const QString name = args[2];
  for (qsizetype i = 3; i < args.size(); ++i) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0) {
      std::cerr << "tavrel-icon: bad size " << args[i].toStdString() << "\n";
      return 2;
    }
    const QString folder = QString("%1x%1/apps").arg(size);
    const QString file = out.filePath(folder + "/" + name + ".png");
    if (!out.mkpath(folder) || !tavrel::gui::IconArtwork(size).save(file)) {
      std::cerr << "tavrel-icon: cannot write " << file.toStdString() << "\n";
      return 1;
    }
  }
  const QString svg = out.filePath("scalable/apps/" + name + ".svg");
  if (!out.mkpath("scalable/apps") || !WriteSvg(svg)) {
    std::cerr << "tavrel-icon: cannot write " << svg.toStdString() << "\n";
    return 1;
  }
  return 0;
}
