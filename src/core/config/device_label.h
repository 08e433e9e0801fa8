// The name people know a device root by, shown wherever a root is: the volume's label, or the
// name of the folder it is mounted on.
#pragma once

#include <string>

namespace tavrel {

// The name of the device root `root`: the label of the file system mounted there (as
// /dev/disk/by-label gives it), else the last folder name of `root` ("/" for "/"). Control
// characters and bidi controls are dropped, so a label cannot disguise itself or the text
// around it. Reads the mount table and the label folder on each call.
std::string DeviceLabel(const std::string& root);

// Same, from a mount table in /proc/self/mounts format and a folder of label links named as
// udev names them (a blank as "\x20").
std::string DeviceLabelFrom(const std::string& root, const std::string& mountTable,
                            const std::string& byLabelFolder);

}  // namespace tavrel
