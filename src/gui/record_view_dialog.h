// A read-only view of one waiting record, opened from its row in the upload dialog (by mouse or
// key, see record_view_keys.h): the listed fields under their column titles, and the record's
// photos as thumbnails — what the officer is about to send. The photos are read on a worker thread.
#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>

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

  // Shows the photos read (the UI thread); `problem` says why there are none.
  void ShowPhotos(const std::vector<QImage>& photos, const Status& problem);

 signals:
  void photosShown();

 private:
  QLabel* m_photos;
  WindowJobs m_jobs{this};  // last: joined before the rest goes
};

}  // namespace tavrel::gui
