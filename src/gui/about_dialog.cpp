/*
 * Builds the About box in its constructor as a fixed-size dialog whose default button accepts it.
 * Positions are dialog units, converted with the same kFont that setFont applies, so text and
 * layout share one scale.
 */
#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "artwork.h"
#include "dialog_units.h"

namespace tavrel::gui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  constexpr DialogFont kFont = DialogFont::kSong9pt;
  setWindowTitle(tr("关于"));
  setFont(TemplateFont(kFont));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(DluSize(kFont, 253, 56));

  auto* icon = new QLabel(this);
  icon->setGeometry(DluRect(kFont, 11, 15, 20, 20));
  icon->setPixmap(AppIcon().pixmap(icon->size()));
  icon->setScaledContents(true);

  auto* text = new QLabel(tr("Orlisk-上传与下载 V1.0.0.1(Windows Mobile)"), this);
  text->setTextFormat(Qt::PlainText);
  // The 8 units of height come to 12 pixels; two more above and below make 16, from y 16 to 32.
  text->setGeometry(DluRect(kFont, 40, 12, 203, 8).adjusted(0, -2, 0, 2));

  auto* ok = new QPushButton(tr("确定"), this);
  ok->setObjectName("1");
  ok->setGeometry(DluRect(kFont, 197, 32, 50, 16));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tavrel::gui
