// Writes the program's own icon artwork as icon-theme pictures, so the menu entry shows the
// same shield as the windows:
//   tavrel-icon OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZExSIZE/apps/tavrel.png for each SIZE
// Run at build time with QT_QPA_PLATFORM=offscreen; the artwork's lettering needs a font.
#include <QApplication>
#include <QDir>
#include <QImage>

#include <iostream>

#include "artwork.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::cerr << "usage: tavrel-icon OUTPUT_DIR SIZE...\n";
    return 2;
  }
  const QImage icon = tavrel::gui::DialogArtwork(128);
  if (icon.isNull()) return 1;
  const QDir out(args[1]);
  for (qsizetype i = 2; i < args.size(); ++i) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0) {
      std::cerr << "tavrel-icon: bad size " << args[i].toStdString() << "\n";
      return 2;
    }
    const QString folder = QString("%1x%1/apps").arg(size);
    const QString file = out.filePath(folder + "/tavrel.png");
    if (!out.mkpath(folder) ||
        !icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(file)) {
      std::cerr << "tavrel-icon: cannot write " << file.toStdString() << "\n";
      return 1;
    }
  }
  return 0;
}
