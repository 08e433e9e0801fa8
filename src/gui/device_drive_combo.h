// The device selector of the job windows: every candidate device root in a drop-down list, and
// the one that holds the window's probe file chosen. Each entry shows the name people know the
// device by (its volume label, else its folder's name) with the whole root as its tooltip; the
// closed box elides a name only when it does not fit, and the open list is as wide as its
// longest entry.
#pragma once

#include <QComboBox>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tavrel::gui {

class CDeviceDriveCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit CDeviceDriveCombo(QWidget* parent = nullptr);

  // The selected root, whole (ending with '/'); "" when nothing is selected.
  std::string CurrentRoot() const;

  // Replaces the entries with `roots`, in their order, and selects none.
  void SetRoots(const std::vector<std::string>& roots);

  // What the closed box shows: the selected entry's text, whole when it fits, else elided in
  // the middle, since names of one make differ at their ends.
  QString ClosedText() const;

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

// What FollowDeviceRoots did to the selection.
enum class DeviceFollow {
  kUnchanged,  // the selected root is still there, or nothing was selected and still nothing is
  kChosen,     // a device was chosen as 刷新 chooses one, and `followUp` ran
  kLost,       // the selected root went and no other device holds the probe file
};

// The candidate roots may have changed (the mount table did). A selected root still listed and
// still a folder stays selected; otherwise the list is refilled as 刷新 refills it, so a device
// that remains or appeared is chosen by the probe-file rule and `followUp` runs, and when none
// holds the probe file nothing is selected.
DeviceFollow FollowDeviceRoots(CDeviceDriveCombo* combo, const ProbePath& probe,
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
