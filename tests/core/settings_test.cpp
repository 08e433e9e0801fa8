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
  UseSettingsFile("");
  EXPECT_EQ(GetSettingsFilePath(), GetModuleDir() + "config.ini");
  EXPECT_FALSE(GetModuleDir().empty());
  EXPECT_EQ(GetModuleDir().back(), '/');
}

}  // namespace
}  // namespace tavrel
