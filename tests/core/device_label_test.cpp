/*
 * Checks how a root gets its display name: from the label link that leads to the device the mount
 * table names for it, else from the last folder of its path. The fixture builds the links in a
 * temporary folder and most tests pass their own mount table, so no real device is needed; the
 * last test asks the running system.
 */
#include "config/device_label.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;

// A stand-in for /dev: device nodes as plain files, label links named and aimed as udev makes
// them ("../../sdb1"), a mapper link like LVM's.
class DeviceLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dev.File("disk/by-label"));
    MakeDirs(dev.File("mapper"));
    for (const char* node : {"sdb1", "sdc1", "sdd1", "sde1", "sdf1", "sdg1", "dm-0"}) {
      WriteFile(dev.File(node), "");
    }
    // udev writes a space in a label as the four characters \x20.
    Link("HAND\\x20HELD", "sdb1");
    Link("检查站\\x20一号", "sdc1");
    Link("OTHER", "sde1");  // a device that is not mounted
    // Holds escape, bell, text direction, line separator and zero-width characters, which the
    // expected name has lost.
    Link("\\x1b[31mRED\\x07\u202Egnp\u200F\u061C\u2028\uFEFF\u200B.exe", "sdg1");
    Link("DATA", "dm-0");
    // The table names the mapper path and the label link names dm-0; they match only once both
    // links are followed.
    std::filesystem::create_symlink("../dm-0", dev.File("mapper/vg-data"));
  }
  void Link(const std::string& label, const std::string& node) {
    std::filesystem::create_symlink("../../" + node, dev.File("disk/by-label/" + label));
  }
  std::string Label(const std::string& root, const std::string& table) {
    return DeviceLabelFrom(root, table, dev.File("disk/by-label"));
  }

  TempDir dev;
};

TEST_F(DeviceLabelTest, TheVolumesLabelElseTheFolderName) {
  // The mount table writes a space as octal \040, so C\0401 is C, a space and 1.
  const std::string table =
      dev.File("sdb1") + " /media/user/B1 vfat rw 0 0\n" +
      dev.File("sdc1") + " /run/media/user/C\\0401 exfat rw 0 0\n" +
      dev.File("sdd1") + " /media/user/NO\\040NAME vfat rw 0 0\n" +
      dev.File("sdf1") + " /media/user/F ext4 rw 0 0\n" +
      dev.File("sdg1") + " /media/user/G vfat rw 0 0\n" +
      dev.File("mapper/vg-data") + " /mnt/data ext4 rw 0 0\n" +
      "tmpfs /media/user/RAM tmpfs rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n";
  const struct {
    std::string root, name;
  } cases[] = {
      {"/media/user/B1/", "HAND HELD"},
      {"/run/media/user/C 1/", "检查站 一号"},
      {"/media/user/NO NAME/", "NO NAME"},
      {"/media/user/F/", "F"},  // the only label link leads to another device
      {"/media/user/G/", "[31mREDgnp.exe"},
      {"/mnt/data/", "DATA"},
      {"/media/user/RAM/", "RAM"},
      {"/mnt/nfs/", "nfs"},
      {"/srv/devices/demo/", "demo"},  // not mounted at all
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Label(c.root, table), c.name) << c.root;
}

TEST_F(DeviceLabelTest, TheLastMountOnAFolderIsTheOneSeen) {
  const std::string table = dev.File("sdb1") + " /media/user/X vfat rw 0 0\n" +
                            dev.File("sdd1") + " /media/user/X vfat rw 0 0\n";
  // sdb1 carries the label HAND HELD and sdd1 none, so X can come only from the second line.
  EXPECT_EQ(Label("/media/user/X/", table), "X");
}

TEST(DeviceLabelSystemTest, AFolderNothingIsMountedOnIsNamedByItsFolder) {
  TempDir dir;
  MakeDirs(dir.File("Handheld 7"));
  EXPECT_EQ(DeviceLabel(dir.File("Handheld 7/")), "Handheld 7");
}

}  // namespace
}  // namespace tavrel
