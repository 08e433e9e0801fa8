#include "device_drive_combo.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QSocketNotifier>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "config/device_paths.h"

namespace tavrel::gui {

CDeviceDriveCombo::CDeviceDriveCombo(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    setToolTip(QString::fromStdString(CurrentRoot()));
  });
}

std::string CDeviceDriveCombo::CurrentRoot() const {
  return currentIndex() < 0 ? std::string() : currentData().toString().toStdString();
}

void CDeviceDriveCombo::showPopup() {
  int widest = width();
  for (int i = 0; i < count(); ++i) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)) + 24);
  }
  view()->setMinimumWidth(widest);
  QComboBox::showPopup();
}

void CDeviceDriveCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                             QStyle::SC_ComboBoxEditField, this);
  // The end of a path names the device; keep both ends of a long one readable.
  option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, text.width());
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void FillDeviceDriveCombo(CDeviceDriveCombo* combo, const ProbePath& probe,
                          const std::function<void()>& followUp) {
  combo->clear();
  const std::vector<std::string> roots = ListDeviceRoots();
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const QString root = QString::fromStdString(roots[i]);
    combo->insertItem(static_cast<int>(i), root, root);
  }
  combo->setCurrentIndex(-1);
  SelectDeviceDrive(combo, probe, followUp);
}

void SelectDeviceDrive(CDeviceDriveCombo* combo, const ProbePath& probe,
                       const std::function<void()>& followUp) {
  for (int i = combo->count() - 1; i >= 0; --i) {
    const std::string root = combo->itemData(i).toString().toStdString();
    if (HoldsDeviceFile(root, probe())) {
      combo->setCurrentIndex(i);
      if (followUp) followUp();
      return;
    }
  }
}

MountTableWatcher::MountTableWatcher(QObject* parent) : QObject(parent) {
  m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
    // The flag stays raised until the table is read again.
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
    emit changed();
  });
}

MountTableWatcher::~MountTableWatcher() {
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace tavrel::gui
