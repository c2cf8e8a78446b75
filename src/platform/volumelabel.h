// Volume labels of mounted file systems (the file selector shows the root's in front of its top node).
//
// udev keeps one link per labelled file system in /dev/disk/by-label, named after the label with unsafe bytes
// written as "\xHH" and pointing at the block device. The label of a mount is the name of the link whose target
// is the mount's block device.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// A link name of /dev/disk/by-label as the label it stands for ("My\x20Disk" is "My Disk").
std::u16string UnescapeLabel(std::string_view Name);
// The label whose link in Folder leads to the block device Major:Minor; empty when none does.
std::u16string LabelOfDevice(const std::string& Folder, unsigned Major, unsigned Minor);
// The label of the root file system; empty when it has none or the system does not say.
std::u16string RootVolumeLabel();

}  // namespace plat
