#include "record_view_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

#include "devicedb/record_loaders.h"
#include "job_texts.h"
#include "qt_translate.h"
#include "devicedb/record_schema.h"
#include "record_list_model.h"
#include "status_text.h"
#include "util/file_reader.h"

namespace tavrel::gui {

namespace {

constexpr int kThumbnailPixels = 160;
// A field longer than any the handheld writes is shown cut, wrapped within this width.
constexpr int kFieldCharacters = 1024;
constexpr int kFieldPixels = 640;
constexpr QSize kFieldsPixels(800, 480);
// Larger files are not decoded for a thumbnail.
constexpr std::uint64_t kMaxPhotoBytes = 64 * 1024 * 1024;

// The record's photos that are on the device, each as a thumbnail when it is a picture. One
// that is not there is sent empty and not listed.
Status ReadPhotos(const DeviceLayout& device, RecordKind kind, const std::string& id,
                  std::vector<CRecordViewDialog::Photo>* photos) {
  return WithRecordType(kind, [&](auto type) {
    using Record = typename decltype(type)::type;
    LoadedRecord<Record> loaded;
    Status status = LoadRecord(device, id, ReadDeviceCheckpointId(device), &loaded);
    if (!status.ok()) return status;
    int number = 0;
    for (PhotoFile& file : loaded.photos) {
      ++number;
      if (!file.fd) continue;
      CRecordViewDialog::Photo& photo = photos->emplace_back();
      photo.number = number;
      photo.size = file.size;
      if (file.size > kMaxPhotoBytes) continue;
      QByteArray bytes(static_cast<qsizetype>(file.size), '\0');
      if (ReadFully(file.fd.get(), bytes.data(), file.size) != static_cast<long long>(file.size)) {
        continue;
      }
      const QImage image = QImage::fromData(bytes);
      if (!image.isNull()) {
        photo.thumbnail = image.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
      }
    }
    return Status();
  });
}

// `text` with a break allowed after every character of a run too wide for `width` pixels: a
// label wraps at word boundaries only, and would cut such a run at its edge.
QString BreakableWithin(const QString& text, const QFontMetrics& metrics, int width) {
  constexpr QChar kZeroWidthSpace(0x200B);
  QString out;
  out.reserve(text.size());
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  for (qsizetype end = lines.toNextBoundary(); end > 0; end = lines.toNextBoundary()) {
    const QString run = text.mid(start, end - start);
    if (metrics.horizontalAdvance(run) <= width) {
      out += run;
    } else {
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run);
      qsizetype from = 0;
      for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
        out += run.mid(from, to - from);
        if (to < run.size()) out += kZeroWidthSpace;
        from = to;
      }
    }
    start = end;
  }
  return out + text.mid(start);
}

}  // namespace

CRecordViewDialog::CRecordViewDialog(QWidget* parent, DeviceLayout device, RecordKind kind,
                                     const QStringList& titles, const ListRow& row)
    : QDialog(parent) {
  setWindowTitle(QString::fromStdString(KindText(kind, QtTranslate())));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  for (int c = 0; c < titles.size(); ++c) {
    const auto column = static_cast<std::size_t>(c);
    auto* value = new QLabel;
    value->setTextFormat(Qt::PlainText);
    if (column < row.size()) {
      value->setText(BreakableWithin(DisplayText(row[column], kFieldCharacters),
                                     value->fontMetrics(), kFieldPixels));
    }
    value->setWordWrap(true);
    value->setMaximumWidth(kFieldPixels);
    // Tab goes from field to field, the view scrolling to each, and a screen reader says its
    // title with it.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::StrongFocus);
    fields->addRow(tr("%1：").arg(titles[c]), value);
  }
  // However long the fields, the window fits a screen: past that they scroll.
  auto* panel = new QWidget;
  panel->setLayout(fields);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(panel);
  scroll->setFocusPolicy(Qt::NoFocus);  // the fields take the focus, not their unseen frame
  const QSize wanted =
      panel->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0);
  scroll->setMinimumSize(wanted.boundedTo(kFieldsPixels));
  layout->addWidget(scroll);
  m_photos = new QLabel(tr("正在读取照片..."), this);
  m_photos->setObjectName("photos");
  layout->addWidget(m_photos);

  const std::string id = row.empty() ? std::string() : row[0];
  m_jobs.Start([this, reports = m_jobs.reports(), device = std::move(device), kind, id](auto) {
    std::vector<Photo> photos;
    const Status status = ReadPhotos(device, kind, id, &photos);
    reports.Post([this, photos, status] { ShowPhotos(photos, status); });
  });
}

void CRecordViewDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);  // centres the view over its dialog
  m_placedAt = pos();
  m_placed = true;
}

void CRecordViewDialog::ShowPhotos(const std::vector<Photo>& photos, const Status& problem) {
  if (photos.empty()) {
    // The reason names the photo itself ("照片无法读取：…").
    m_photos->setText(problem.ok() ? tr("没有照片")
                                   : QString::fromStdString(StatusText(problem, QtTranslate())));
  } else {
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    for (const Photo& photo : photos) {
      auto* shown = new QLabel(strip);
      if (!photo.thumbnail.isNull()) {
        shown->setPixmap(QPixmap::fromImage(photo.thumbnail));
      } else {
        // Sent all the same: the officer must see that it is there.
        shown->setText(tr("照片 %1：无法显示 (%2 字节)").arg(photo.number).arg(photo.size));
        shown->setWordWrap(true);
        shown->setAlignment(Qt::AlignCenter);
        shown->setFrameShape(QFrame::StyledPanel);
        shown->setFixedWidth(kThumbnailPixels);
      }
      row->addWidget(shown);
    }
    row->addStretch();
    delete layout()->replaceWidget(m_photos, strip);  // the old item is ours to delete
    m_photos->hide();
    strip->show();  // now, so that the size below counts it
  }
  // Photos that came after the view opened change its size: it is placed again, unless the
  // officer has moved it meanwhile.
  if (isVisible() && m_placed && pos() == m_placedAt) {
    adjustSize();
    adjustPosition(parentWidget());
    m_placedAt = pos();
  }
  emit photosShown();
}

}  // namespace tavrel::gui
