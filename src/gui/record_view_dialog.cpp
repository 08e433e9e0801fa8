#include "record_view_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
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

// The record's photos as thumbnails; a photo that is not on the device is skipped.
Status ReadThumbnails(const DeviceLayout& device, RecordKind kind, const std::string& id,
                      std::vector<QImage>* thumbnails) {
  return WithRecordType(kind, [&](auto type) {
    using Record = typename decltype(type)::type;
    LoadedRecord<Record> loaded;
    Status status = LoadRecord(device, id, ReadDeviceCheckpointId(device), &loaded);
    if (!status.ok()) return status;
    for (PhotoFile& photo : loaded.photos) {
      if (!photo.fd || photo.size > kMaxPhotoBytes) continue;
      QByteArray bytes(static_cast<qsizetype>(photo.size), '\0');
      if (ReadFully(photo.fd.get(), bytes.data(), photo.size) != static_cast<long long>(photo.size)) {
        continue;
      }
      const QImage image = QImage::fromData(bytes);
      if (!image.isNull()) {
        thumbnails->push_back(image.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
      }
    }
    return Status();
  });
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
    auto* value = new QLabel(
        column < row.size() ? DisplayText(row[column], kFieldCharacters) : QString());
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setMaximumWidth(kFieldPixels);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields->addRow(tr("%1：").arg(titles[c]), value);
  }
  // However long the fields, the window fits a screen: past that they scroll.
  auto* panel = new QWidget;
  panel->setLayout(fields);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(panel);
  const QSize wanted =
      panel->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0);
  scroll->setMinimumSize(wanted.boundedTo(kFieldsPixels));
  layout->addWidget(scroll);
  m_photos = new QLabel(tr("正在读取照片..."), this);
  m_photos->setObjectName("photos");
  layout->addWidget(m_photos);

  const std::string id = row.empty() ? std::string() : row[0];
  m_jobs.Start([this, reports = m_jobs.reports(), device = std::move(device), kind, id](auto) {
    std::vector<QImage> thumbnails;
    const Status status = ReadThumbnails(device, kind, id, &thumbnails);
    reports.Post([this, thumbnails, status] { ShowPhotos(thumbnails, status); });
  });
}

void CRecordViewDialog::ShowPhotos(const std::vector<QImage>& photos, const Status& problem) {
  if (photos.empty()) {
    m_photos->setText(problem.ok() ? tr("没有照片")
                                   : tr("照片未能读取：%1")
                                         .arg(QString::fromStdString(
                                             StatusText(problem, QtTranslate()))));
  } else {
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    for (const QImage& photo : photos) {
      auto* thumbnail = new QLabel(strip);
      thumbnail->setPixmap(QPixmap::fromImage(photo));
      row->addWidget(thumbnail);
    }
    delete layout()->replaceWidget(m_photos, strip);  // the old item is ours to delete
    m_photos->hide();
  }
  emit photosShown();
}

}  // namespace tavrel::gui
