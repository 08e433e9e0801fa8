// A read-only view of one waiting record, opened from its row in the upload dialog (by mouse or
// key, see record_view_keys.h): the listed fields under their column titles, and the record's
// photos as thumbnails — what the officer is about to send, so a photo that cannot be shown is
// named with its size. The photos are read on a worker thread; the view stays centred over its
// dialog when they arrive, unless it has been moved.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "upload/upload_port.h"
#include "util/status.h"
#include "window_jobs.h"

class QLabel;

namespace tavrel::gui {

class CRecordViewDialog : public QDialog {
  Q_OBJECT
 public:
  CRecordViewDialog(QWidget* parent, DeviceLayout device, RecordKind kind,
                    const QStringList& titles, const ListRow& row);

  // A photo of the record as read from the device.
  struct Photo {
    int number = 0;          // 1 for the record's first photo field
    std::uint64_t size = 0;  // bytes, all of which are sent
    QImage thumbnail;        // null when the file is not a picture this program can show
  };

  // Shows the photos read (the UI thread); `problem` says why there are none.
  void ShowPhotos(const std::vector<Photo>& photos, const Status& problem);

 signals:
  void photosShown();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_photos;
  QPoint m_placedAt;  // where the view was placed when it opened
  bool m_placed = false;
  WindowJobs m_jobs{this};  // last: joined before the rest goes
};

}  // namespace tavrel::gui
