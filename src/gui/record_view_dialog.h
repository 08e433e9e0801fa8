// A read-only view of one waiting record, opened by double-clicking its row in the upload
// dialog: the listed fields under their column titles, and the record's photos as thumbnails —
// what the officer is about to send. The photos are read on a worker thread.
#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <vector>

#include "config/device_layout.h"
#include "devicedb/record_kind.h"
#include "job_threads.h"
#include "upload/upload_port.h"

class QLabel;

namespace tavrel::gui {

class CRecordViewDialog : public QDialog {
  Q_OBJECT
 public:
  CRecordViewDialog(QWidget* parent, DeviceLayout device, RecordKind kind,
                    const QStringList& titles, const ListRow& row);
  ~CRecordViewDialog() override;

  // Shows the photos read (the UI thread); `problem` says why there are none.
  void ShowPhotos(const std::vector<QImage>& photos, const QString& problem);

 signals:
  void photosShown();

 private:
  QLabel* m_photos;
  JobThreads m_jobs;
};

}  // namespace tavrel::gui
