#include "config/settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::ReadFile;
using test::ScopedSettings;
using test::WriteFile;

TEST(SettingsTest, FirstStartWritesElevenKeysInOrder) {
  ScopedSettings settings;
  EnsureDefaultSettings();
  EXPECT_EQ(ReadFile(settings.file()),
            "[upload]\nip=127.0.0.1\nport=8001\n"
            "[download]\nip=127.0.0.1\nport=8007\n"
            "[database]\n"
            "dez=Program Files\\PORVAN-CAB\\database\\dez\\dez.db3\n"
            "check=Program Files\\PORVAN-CAB\\database\\blacklist\\Check.db3\n"
            "user=Program Files\\PORVAN-CAB\\database\\dez\\user.db3\n"
            "[config]\nconfig=Program Files\\PORVAN-CAB\\config\\config.xml\n"
            "[blacklist]\nserver_path=\n"
            "device_path=Program Files\\PORVAN-CAB\\database\\blacklist\\\n"
            "[photo]\npath=Program Files\\PORVAN-CAB\\photo\\\n");
  EXPECT_EQ(GetUploadServer(), "127.0.0.1:8001");
  EXPECT_EQ(GetBlacklistServerPath(), "");
  EXPECT_EQ(GetPhotoPath(), "Program Files\\PORVAN-CAB\\photo\\");
}

TEST(SettingsTest, PresentFileIsNeverCompleted) {
  ScopedSettings settings;
  WriteFile(settings.file(), "[upload]\nip=1.2.3.4\n");
  EnsureDefaultSettings();
  EXPECT_EQ(ReadFile(settings.file()), "[upload]\nip=1.2.3.4\n");
  EXPECT_EQ(GetPhotoPath(), "");
  EXPECT_EQ(GetUploadServer(), "1.2.3.4:");
}

TEST(SettingsTest, MissingFileGivesEmptyTexts) {
  ScopedSettings settings;
  EXPECT_EQ(GetUploadIp(), "");
  EXPECT_EQ(GetDezDbPath(), "");
  EXPECT_EQ(GetUploadServer(), ":");
}

TEST(SettingsTest, GettersCutToTheirWidths) {
  ScopedSettings settings;
  const std::string twelve = "123456789012";
  const std::string long300(300, 'p');
  WriteFile(settings.file(), "[upload]\nip=12345678901234567890123\nport=" + twelve +
                                 "\n[download]\nport=" + twelve + "\nip=中文中文中文中文中文中文中文中文中文中文\n" +
                                 "[photo]\npath=" + long300 + "\n");
  EXPECT_EQ(GetUploadPort(), "123456789");
  EXPECT_EQ(GetDownloadPort(), twelve);
  EXPECT_EQ(GetUploadIp(), "1234567890123456789");
  EXPECT_EQ(GetDownloadIp(), "中文中文中文中文中文中文中文中文中文中");
  EXPECT_EQ(GetPhotoPath(), std::string(259, 'p'));
  EXPECT_EQ(GetUploadServer(), "1234567890123456789:123456789");
}

TEST(SettingsTest, SettersWriteOneKeyAndHandEditsShowAtOnce) {
  ScopedSettings settings;
  EnsureDefaultSettings();
  EXPECT_TRUE(SetUploadIp("10.1.1.1"));
  EXPECT_TRUE(SetUploadPort("abc"));
  EXPECT_TRUE(SetDownloadIp("10.2.2.2"));
  EXPECT_TRUE(SetDownloadPort("9000"));
  EXPECT_EQ(GetUploadServer(), "10.1.1.1:abc");
  EXPECT_EQ(GetDownloadIp(), "10.2.2.2");
  EXPECT_EQ(GetDownloadPort(), "9000");
  EXPECT_FALSE(SetUploadIp("1\n[upload]\nport=1"));
  EXPECT_EQ(GetUploadPort(), "abc");

  std::string text = ReadFile(settings.file());
  text.replace(text.find("dez.db3"), 7, "other.db3");
  WriteFile(settings.file(), text);
  EXPECT_EQ(GetDezDbPath(), "Program Files\\PORVAN-CAB\\database\\dez\\other.db3");
}

TEST(SettingsTest, LocationFollowsTheChosenFile) {
  ScopedSettings settings;
  EXPECT_EQ(GetSettingsFilePath(), settings.file());
  EXPECT_EQ(GetSettingsDir(), settings.dir());
  EXPECT_EQ(GetLocalDownloadDir(), settings.dir() + "download/");
  UseSettingsFile("");
  EXPECT_EQ(GetSettingsFilePath(), GetModuleDir() + "config.ini");
  EXPECT_FALSE(GetModuleDir().empty());
  EXPECT_EQ(GetModuleDir().back(), '/');
}

TEST(SettingsTest, PlacesByHowTheProgramRuns) {
  struct Case {
    const char* what;
    SettingsCircumstances in;
    const char* file;
    const char* downloadDir;
    bool perUser;
  };
  // chosenFile, executableDir, installBinDir, configHome, cacheHome, home
  const Case cases[] = {
      {"build folder, XDG set", {"", "/src/build/src/cli/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann"},
       "/src/build/src/cli/config.ini", "/src/build/src/cli/download/", false},
      {"build folder under the install prefix", {"", "/usr/bin/build/", "/usr/bin", "", "", "/home/ann"},
       "/usr/bin/build/config.ini", "/usr/bin/build/download/", false},
      {"installed, no XDG", {"", "/usr/bin/", "/usr/bin", "", "", "/home/ann"},
       "/home/ann/.config/tavrel/config.ini", "/home/ann/.cache/tavrel/download/", true},
      {"installed, XDG set", {"", "/usr/bin/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann"},
       "/x/conf/tavrel/config.ini", "/x/cache/tavrel/download/", true},
      {"installed, XDG with trailing slashes", {"", "/usr/bin/", "/usr/bin/", "/x/conf//", "/x/cache/", "/home/ann/"},
       "/x/conf/tavrel/config.ini", "/x/cache/tavrel/download/", true},
      {"installed, relative XDG is ignored", {"", "/usr/bin/", "/usr/bin", "conf", "cache", "/home/ann"},
       "/home/ann/.config/tavrel/config.ini", "/home/ann/.cache/tavrel/download/", true},
      {"installed, only the config home set", {"", "/usr/local/bin/", "/usr/local/bin", "/x/conf", "", ""},
       "/x/conf/tavrel/config.ini", "/x/conf/tavrel/download/", true},
      {"installed, home is the root", {"", "/usr/bin/", "/usr/bin", "", "", "/"},
       "/.config/tavrel/config.ini", "/.cache/tavrel/download/", true},
      {"installed, no home at all", {"", "/usr/bin/", "/usr/bin", "", "", ""},
       "/usr/bin/config.ini", "/usr/bin/download/", false},
      {"no install bindir known", {"", "/usr/bin/", "", "/x/conf", "/x/cache", "/home/ann"},
       "/usr/bin/config.ini", "/usr/bin/download/", false},
      {"--config, installed", {"/etc/tavrel/my.ini", "/usr/bin/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann"},
       "/etc/tavrel/my.ini", "/etc/tavrel/download/", false},
      {"--config, build folder", {"/tmp/t/config.ini", "/src/build/src/gui/", "/usr/bin", "", "", "/home/ann"},
       "/tmp/t/config.ini", "/tmp/t/download/", false},
      {"executable folder unknown", {"", "", "/usr/bin", "", "", "/home/ann"},
       "config.ini", "./download/", false},
  };
  for (const Case& c : cases) {
    const SettingsPlaces places = ChooseSettingsPlaces(c.in);
    EXPECT_EQ(places.file, c.file) << c.what;
    EXPECT_EQ(places.downloadDir, c.downloadDir) << c.what;
    EXPECT_EQ(places.perUser, c.perUser) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
