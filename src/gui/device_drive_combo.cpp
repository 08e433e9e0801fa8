/*
 * Keeps a drop-down of device roots in step with the devices present. FillDeviceDriveCombo
 * replaces the entries and has SelectDeviceDrive pick one by the probe file; FollowDeviceRoots
 * refills only when the current choice is gone or empty. The root is stored as each entry's item
 * data, which CurrentRoot reads back, so the shown label need not be unique or a path.
 * MountTableWatcher only emits changed() and touches no combo itself.
 */
#include "device_drive_combo.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QSocketNotifier>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <map>

#include "config/device_label.h"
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

void CDeviceDriveCombo::SetRoots(const std::vector<std::string>& roots) {
  std::vector<QString> names;
  // Counted over the whole list before any entry is made, because the first of two equal labels
  // has to show its path as well.
  std::map<QString, int> uses;
  for (const std::string& root : roots) {
    names.push_back(QString::fromStdString(DeviceLabel(root)));
    ++uses[names.back()];
  }
  clear();
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const QString root = QString::fromStdString(roots[i]);
    // Handhelds of one make often share their label: then the path tells them apart.
    const QString text = uses[names[i]] > 1 ? tr("%1（%2）").arg(names[i], root) : names[i];
    const int at = static_cast<int>(i);
    insertItem(at, text, root);
    setItemData(at, root, Qt::ToolTipRole);
  }
  // Inserting the first entry into an empty combo box selects it, which is undone here.
  setCurrentIndex(-1);
}

QString CDeviceDriveCombo::ClosedText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect text =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, text.width());
}

void CDeviceDriveCombo::showPopup() {
  // What the entries' own delegate asks for (a menu-like list adds room for a check mark and
  // margins to the text), the list's frame and, when the list scrolls, its scroll bar.
  QAbstractItemView* list = view();
  int widest = list->sizeHintForColumn(modelColumn()) + 2 * list->frameWidth();
  if (count() > maxVisibleItems()) {
    widest += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  }
  list->setMinimumWidth(std::max(widest, width()));
  QComboBox::showPopup();
}

void CDeviceDriveCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The frame and arrow are already drawn; only the label uses the elided text, and only this
  // local option is changed, not the entry.
  option.currentText = ClosedText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void FillDeviceDriveCombo(CDeviceDriveCombo* combo, const ProbePath& probe,
                          const std::function<void()>& followUp) {
  combo->SetRoots(ListDeviceRoots());
  SelectDeviceDrive(combo, probe, followUp);
}

void SelectDeviceDrive(CDeviceDriveCombo* combo, const ProbePath& probe,
                       const std::function<void()>& followUp) {
  // Runs backwards so that the last match wins: with the file on the first and second of three
  // roots, index 2 fails and index 1 is chosen.
  for (int i = combo->count() - 1; i >= 0; --i) {
    const std::string root = combo->itemData(i).toString().toStdString();
    if (HoldsDeviceFile(root, probe())) {
      combo->setCurrentIndex(i);
      if (followUp) followUp();
      return;
    }
  }
}

DeviceFollow FollowDeviceRoots(CDeviceDriveCombo* combo, const ProbePath& probe,
                               const std::function<void()>& followUp) {
  // Read before a refill clears the selection; the final return needs it to tell a lost device
  // from none chosen.
  const std::string selected = combo->CurrentRoot();
  if (!selected.empty()) {
    const std::vector<std::string> roots = ListDeviceRoots();
    if (std::find(roots.begin(), roots.end(), selected) != roots.end() &&
        DirectoryExists(selected)) {
      return DeviceFollow::kUnchanged;
    }
  }
  bool chosen = false;
  // The wrapper runs just when an entry is selected, so `chosen` records an outcome that the fill
  // itself does not return.
  FillDeviceDriveCombo(combo, probe, [&chosen, &followUp] {
    chosen = true;
    if (followUp) followUp();
  });
  if (chosen) return DeviceFollow::kChosen;
  return selected.empty() ? DeviceFollow::kUnchanged : DeviceFollow::kLost;
}

MountTableWatcher::MountTableWatcher(QObject* parent) : QObject(parent) {
  m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  // Without the table there is no notifier, and changed() is never emitted.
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
  // The notifier goes first, so that it never watches a closed descriptor; left to member
  // destruction, it would outlive the close below.
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace tavrel::gui
