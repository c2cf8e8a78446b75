// Volume labels: udev's link names and the links that name a block device.
#include "platform/volumelabel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "../support/TestFolders.h"

namespace {

namespace fs = std::filesystem;

TEST(VolumeLabel, LinkNamesAreUnescaped) {
  const std::pair<std::string, std::u16string> cases[] = {{"ROOT", u"ROOT"},
                                                          {"My\\x20Disk", u"My Disk"},
                                                          {"a\\x2fb", u"a/b"},
                                                          {"odd\\x2", u"odd\\x2"},
                                                          {"\\xzz", u"\\xzz"}};
  for (const auto& [name, label] : cases) EXPECT_EQ(plat::UnescapeLabel(name), label) << name;
}

TEST(VolumeLabel, OnlyALinkToTheBlockDeviceNamesTheLabel) {
  testsupport::TTempFolder t;
  std::ofstream(t.Path() / "file") << "x";
  fs::create_symlink(t.Path() / "file", t.Path() / "NotADevice");
  fs::create_symlink(t.Path() / "nowhere", t.Path() / "Dangling");
  // A regular file has device number 0:0; it must not pass for the device 0:0.
  EXPECT_EQ(plat::LabelOfDevice(t.Path().string(), 0, 0), u"");
  EXPECT_EQ(plat::LabelOfDevice((t.Path() / "missing").string(), 8, 1), u"");
}

}  // namespace
