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
  MakeDirs(gvfs.File("mtp:host=Handheld"));
  const std::string table =
      "proc /proc proc rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/user/HAND\\040HELD vfat rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "server:/x /mnt/nfs nfs4 rw 0 0\n"
      "gvfsd-fuse " + gvfs.path() + " fuse.gvfsd-fuse rw 0 0\n";
  EXPECT_EQ(DeviceRootsFrom(table, "/srv/dev1:/srv/dev0/::/media/user/HAND HELD"),
            (std::vector<std::string>{"/", "/media/user/HAND HELD/", "/mnt/nfs/",
                                      "/srv/dev0/", "/srv/dev1/",
                                      gvfs.path() + "mtp:host=Handheld/"}));
}

TEST(DevicePathsTest, EnvironmentRootsAreListed) {
  TempDir dir;
  setenv("TAVREL_DEVICE_ROOTS", dir.path().c_str(), 1);
  auto roots = ListDeviceRoots();
  unsetenv("TAVREL_DEVICE_ROOTS");
  EXPECT_NE(std::find(roots.begin(), roots.end(), dir.path()), roots.end());
}

TEST(DevicePathsTest, ProbeScanPicksTheLastMatchingRoot) {
  TempDir c, d, e;
  const std::string probe = "Program Files\\PORVAN-CAB\\database\\dez\\dez.db3";
  const std::vector<std::string> roots = {c.path(), d.path(), e.path()};
  EXPECT_EQ(FindDeviceRoot(roots, probe), -1);

  MakeDirs(d.File("Program Files/PORVAN-CAB/database/dez"));
  WriteFile(JoinDevicePath(d.path(), probe), "x");
  EXPECT_EQ(FindDeviceRoot(roots, probe), 1);

  MakeDirs(e.File("Program Files/PORVAN-CAB/database/dez"));
  WriteFile(JoinDevicePath(e.path(), probe), "x");
  EXPECT_EQ(FindDeviceRoot(roots, probe), 2);
}

TEST(DevicePathsTest, JoinTurnsBackslashesOnlyInTheRelativePart) {
  EXPECT_EQ(JoinDevicePath("/media/a\\b/", "Program Files\\X\\y.db3"),
            "/media/a\\b/Program Files/X/y.db3");
  EXPECT_EQ(JoinDevicePath("/r/", ""), "/r/");
}

TEST(DevicePathsTest, ExistenceTestsWithWildcards) {
  TempDir dir;
  WriteFile(dir.File("photo1.jpg"), "x");
  WriteFile(dir.File("[a].txt"), "x");
  MakeDirs(dir.File("folder"));
  ASSERT_EQ(chmod(dir.File("folder").c_str(), 0555), 0);

  EXPECT_TRUE(FileExists(dir.File("photo1.jpg")));
  EXPECT_TRUE(FileExists(dir.File("photo?.jpg")));
  EXPECT_TRUE(FileExists(dir.File("*.jpg")));
  EXPECT_FALSE(FileExists(dir.File("*.png")));
  EXPECT_TRUE(FileExists(dir.File("[a].txt")));  // brackets are plain characters
  EXPECT_FALSE(FileExists(dir.File("a.txt")));
  EXPECT_TRUE(FileExists(dir.File("folder")));
  EXPECT_FALSE(FileExists(""));

  EXPECT_TRUE(DirectoryExists(dir.File("folder")));  // read-only folder still a folder
  EXPECT_TRUE(DirectoryExists(dir.File("fold*")));
  EXPECT_FALSE(DirectoryExists(dir.File("photo1.jpg")));
  EXPECT_FALSE(DirectoryExists(dir.File("nothing")));
}

TEST(DevicePathsTest, ReadWholeFile) {
  TempDir dir;
  std::unique_ptr<char[]> buffer;
  std::size_t size = 99;
  WriteFile(dir.File("empty"), "");
  EXPECT_FALSE(ReadWholeFile(dir.File("empty"), &buffer, &size));
  EXPECT_FALSE(ReadWholeFile(dir.File("missing"), &buffer, &size));
  EXPECT_FALSE(ReadWholeFile(dir.path(), &buffer, &size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 99u);

  const std::string binary("\0\x01\xFFjpeg", 7);
  WriteFile(dir.File("photo"), binary);
  ASSERT_TRUE(ReadWholeFile(dir.File("photo"), &buffer, &size));
  EXPECT_EQ(std::string(buffer.get(), size), binary);
}

}  // namespace
}  // namespace tavrel
