/*
 * Joins a device root with the paths from the settings into one struct, so that jobs can be handed
 * all locations on the device together. The settings getters are asked anew on each call.
 */
#include "config/device_layout.h"

#include "config/device_paths.h"
#include "config/settings.h"

namespace tavrel {

DeviceLayout MakeDeviceLayout(const std::string& deviceRoot) {
  DeviceLayout layout;
  layout.deviceRoot = deviceRoot;
  layout.dezDb = JoinDevicePath(deviceRoot, GetDezDbPath());
  layout.checkDb = JoinDevicePath(deviceRoot, GetCheckDbPath());
  layout.userDb = JoinDevicePath(deviceRoot, GetUserDbPath());
  layout.configXml = JoinDevicePath(deviceRoot, GetConfigXmlPath());
  layout.photoFolder = JoinDevicePath(deviceRoot, GetPhotoPath());
  layout.blacklistFolder = JoinDevicePath(deviceRoot, GetBlacklistDevicePath());
  return layout;
}

}  // namespace tavrel
