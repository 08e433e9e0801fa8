// A device folder that turns read-only the way a write-protected or read-only mounted medium
// does, or full. As root (which ignores file modes) a tmpfs is mounted on the folder and later
// remounted read-only or filled; otherwise the files' modes are taken away (and it cannot fill).
#pragma once

#include <string>

namespace tavrel::test {

class ReadOnlyDevice {
 public:
  // `folder` must exist and be empty; the device is written into it before MakeReadOnly.
  explicit ReadOnlyDevice(std::string folder);
  ~ReadOnlyDevice();
  ReadOnlyDevice(const ReadOnlyDevice&) = delete;
  ReadOnlyDevice& operator=(const ReadOnlyDevice&) = delete;

  // False when this machine offers no way to make the folder read-only.
  bool MakeReadOnly();
  // Takes every free byte of the medium; false when it cannot be done here.
  bool FillUp();

 private:
  std::string m_folder;
  bool m_mounted = false;
};

}  // namespace tavrel::test
