// The main window's line about the plugged-in handhelds: each by name, with its waiting records
// and the state of its blacklists, in the room the line has.
#pragma once

#include <QFontMetrics>
#include <QString>

#include <string>
#include <vector>

#include "sync/device_summary.h"

namespace tavrel::gui {

struct HintedDevice {
  std::string root;   // the candidate root, ending with '/'
  std::string label;  // its name (DeviceLabel)
  DeviceSummary summary;
};

struct DeviceHint {
  QString text;     // empty when no device is plugged in
  QString toolTip;  // the root of a single device; one whole line per device when there are more
};

// The hint for `devices`, in their order, drawn with `metrics` in `width` pixels. One device:
// "设备 NAME：RECORDS，LISTS", the name shortened in the middle when the rest needs the room.
// Several: "NAME：RECORDS，LISTS" for each, joined, when all of it fits; otherwise "N 台设备："
// with their records together and the worst state of their lists. Handhelds that share a name are told
// apart by their roots. The lists' state is "黑名单不全" when a list is missing from a device,
// else "黑名单非今日" when one is not of today, else "黑名单为今日".
DeviceHint MakeDeviceHint(const std::vector<HintedDevice>& devices, const QFontMetrics& metrics,
                          int width);

}  // namespace tavrel::gui
