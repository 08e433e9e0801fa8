/*
 * Checks which folders are offered as device roots and how files are found beneath them. Roots are
 * gathered from a mount table and a colon-separated environment value; a setting's path with
 * backslashes is then joined to a root, and the existence tests take wildcards. Temporary folders
 * stand in for devices and for the gvfs mount.
 */
#include "config/device_paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::MakeDirs;
using test::TempDir;
using test::WriteFile;

TEST(DevicePathsTest, RootsFromMountTableAndEnvironment) {
  TempDir gvfs;
  // A folder inside the gvfs mount becomes a root in place of the mount itself.
  MakeDirs(gvfs.File("mtp:host=Handheld"));
  // What the user's desktop mounts under /media, /run/media and gvfs counts whatever its type.
  const std::string table =
      "proc /proc proc rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/user/HAND\\040HELD vfat rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "portal /run/user/1000/doc fuse.portal rw 0 0\n"
      "tmpfs /media tmpfs rw 0 0\n"
      "tmpfs /media/user/RAM tmpfs rw 0 0\n"
      "jmtpfs /run/media/user/Phone\\040X fuse.jmtpfs rw 0 0\n"
      "server:/x /mnt/nfs nfs4 rw 0 0\n"
      "gvfsd-fuse " + gvfs.path() + " fuse.gvfsd-fuse rw 0 0\n"
      "helper " + gvfs.path() + "inner fuse.helper rw 0 0\n";
  // The result is sorted, ends each root with a slash and drops the empty entry between the
  // colons. HAND HELD is named by both sources and listed once.
  EXPECT_EQ(DeviceRootsFrom(table, "/srv/dev1:/srv/dev0/::/media/user/HAND HELD"),
            (std::vector<std::string>{"/", "/media/user/HAND HELD/", "/media/user/RAM/",
                                      "/mnt/nfs/", "/run/media/user/Phone X/", "/srv/dev0/",
                                      "/srv/dev1/", gvfs.path() + "inner/",
                                      gvfs.path() + "mtp:host=Handheld/"}));
}

TEST(DevicePathsTest, EnvironmentRootsAreListed) {
  TempDir dir;
  setenv("TAVREL_DEVICE_ROOTS", dir.path().c_str(), 1);
  auto roots = ListDeviceRoots();
  // Unset before the check, so the value does not leak into later tests.
  unsetenv("TAVREL_DEVICE_ROOTS");
  EXPECT_NE(std::find(roots.begin(), roots.end(), dir.path()), roots.end());
}

// The scan for the device (the last candidate root that holds it) asks this of each root.
TEST(DevicePathsTest, ARootHoldsTheDeviceFileItsSettingNames) {
  TempDir root;
  const std::string probe = "Program Files\\PORVAN-CAB\\database\\dez\\dez.db3";
  EXPECT_FALSE(HoldsDeviceFile(root.path(), probe));
  MakeDirs(root.File("Program Files/PORVAN-CAB/database/dez"));
  // JoinDevicePath turns the backslashes into folders, so the file lands in the tree made just
  // above.
  WriteFile(JoinDevicePath(root.path(), probe), "x");
  EXPECT_TRUE(HoldsDeviceFile(root.path(), probe));
  EXPECT_FALSE(HoldsDeviceFile(root.path(), ""));  // an empty setting makes no folder a device
}

TEST(DevicePathsTest, JoinTurnsBackslashesOnlyInTheRelativePart) {
  // A backslash is a legal character in a Linux folder name, so the root's own must survive.
  EXPECT_EQ(JoinDevicePath("/media/a\\b/", "Program Files\\X\\y.db3"),
            "/media/a\\b/Program Files/X/y.db3");
  EXPECT_EQ(JoinDevicePath("/r/", ""), "/r/");
}

TEST(DevicePathsTest, ExistenceTestsWithWildcards) {
  TempDir dir;
  WriteFile(dir.File("photo1.jpg"), "x");
  WriteFile(dir.File("[a].txt"), "x");
  MakeDirs(dir.File("folder"));
  // Takes away write permission, to show that existing does not depend on being writable.
  ASSERT_EQ(chmod(dir.File("folder").c_str(), 0555), 0);

  EXPECT_TRUE(FileExists(dir.File("photo1.jpg")));
  EXPECT_TRUE(FileExists(dir.File("photo?.jpg")));
  EXPECT_TRUE(FileExists(dir.File("*.jpg")));
  EXPECT_FALSE(FileExists(dir.File("*.png")));
  EXPECT_TRUE(FileExists(dir.File("[a].txt")));  // brackets are plain characters
  EXPECT_FALSE(FileExists(dir.File("a.txt")));
  // A folder counts for FileExists too, while DirectoryExists refuses a plain file.
  EXPECT_TRUE(FileExists(dir.File("folder")));
  EXPECT_FALSE(FileExists(""));

  EXPECT_TRUE(DirectoryExists(dir.File("folder")));  // read-only folder still a folder
  EXPECT_TRUE(DirectoryExists(dir.File("fold*")));
  EXPECT_FALSE(DirectoryExists(dir.File("photo1.jpg")));
  EXPECT_FALSE(DirectoryExists(dir.File("nothing")));
}

}  // namespace
}  // namespace tavrel
