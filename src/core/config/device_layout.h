// Every path of one device, joined once per run from the device root and the settings, so a
// job never mixes two readings of the settings file and nothing below it reads the settings.
#pragma once

#include <string>

namespace tavrel {

struct DeviceLayout {
  std::string deviceRoot;     // ends with '/'
  std::string dezDb;          // collected records (kinds 0–2)
  std::string checkDb;        // check records (kinds 3–4); also marks the blacklist folder
  std::string userDb;         // the device identity
  std::string configXml;      // the checkpoint identifier
  std::string photoFolder;    // the day folders of the photos sit directly in it
  std::string blacklistFolder;
};

// The layout of the device at `deviceRoot` (a folder text ending with '/') from the settings
// as they are now. Paths of settings that are empty come out as the bare root.
DeviceLayout MakeDeviceLayout(const std::string& deviceRoot);

}  // namespace tavrel
