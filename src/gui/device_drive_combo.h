// The device selector of the upload and download dialogs: every candidate device root in a
// drop-down list, and the one that holds the dialog's probe file chosen. Roots are folder paths,
// so the closed box elides a long one in the middle, the tooltip shows it whole and the open
// list is as wide as its longest entry.
#pragma once

#include <QComboBox>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tavrel::gui {

class CDeviceDriveCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit CDeviceDriveCombo(QWidget* parent = nullptr);

  // The selected root, whole (ending with '/'); "" when nothing is selected.
  std::string CurrentRoot() const;

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Reads a device-relative probe path afresh from the settings (GetDezDbPath, GetCheckDbPath).
using ProbePath = std::function<std::string()>;

// Refills the list with the candidate roots in their order, then SelectDeviceDrive.
void FillDeviceDriveCombo(CDeviceDriveCombo* combo, const ProbePath& probe,
                          const std::function<void()>& followUp);

// Selects the last root under which the probe file exists and runs `followUp`; when none holds
// it, nothing is selected and nothing more happens.
void SelectDeviceDrive(CDeviceDriveCombo* combo, const ProbePath& probe,
                       const std::function<void()>& followUp);

// Tells when the system's mount table changes (a device plugged in or taken out), without
// polling: the kernel flags /proc/self/mountinfo for an exceptional-condition wait.
class MountTableWatcher : public QObject {
  Q_OBJECT
 public:
  explicit MountTableWatcher(QObject* parent = nullptr);
  ~MountTableWatcher() override;

 signals:
  void changed();

 private:
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace tavrel::gui
