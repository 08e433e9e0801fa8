#include "config/ini_file.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniFileTest, ReadingRules) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFile(path,
            "; comment line\r\n"
            "[Upload]\r\n"
            "IP =  10.0.0.1  \r\n"
            "quoted=\"  spaced \"\r\n"
            "single='x'\r\n"
            "half=\"x\r\n"
            "empty=\r\n"
            "[other]\n"
            "ip=wrong\n");
  const struct {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"upload", "ip", "10.0.0.1"},  // names ignore case, blanks around the value dropped
      {"UPLOAD", "Ip", "10.0.0.1"},
      {"upload", "quoted", "  spaced "},  // matching quotes dropped, the inside kept
      {"upload", "single", "x"},
      {"upload", "half", "\"x"},
      {"upload", "empty", ""},
      {"upload", "missing", std::nullopt},
      {"missing", "ip", std::nullopt},
      {"other", "ip", "wrong"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniValue(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ReadIniValue(dir.File("none.ini"), "upload", "ip"), std::nullopt);
}

TEST(IniFileTest, WriteKeepsOtherLinesAndReplacesAtomically) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFile(path, "# hand note\r\n[upload]\r\nIP=1.1.1.1\r\nport=1\r\n\r\n[download]\r\nip=2\r\n");
  ASSERT_TRUE(WriteIniValue(path, "UPLOAD", "ip", "9.9.9.9"));
  ASSERT_TRUE(WriteIniValue(path, "upload", "extra", "e"));
  ASSERT_TRUE(WriteIniValue(path, "photo", "path", "p\\"));
  EXPECT_EQ(ReadFile(path),
            "# hand note\r\n[upload]\r\nip=9.9.9.9\r\nport=1\r\nextra=e\r\n\r\n[download]\r\n"
            "ip=2\r\n[photo]\r\npath=p\\\r\n");
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path());
       it != std::filesystem::directory_iterator(); ++it) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(IniFileTest, WriteCreatesFileAndRefusesLineBreaksAndReadOnlyFiles) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  ASSERT_TRUE(WriteIniValue(path, "upload", "ip", "1.2.3.4"));
  EXPECT_EQ(ReadFile(path), "[upload]\nip=1.2.3.4\n");

  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "1\n[evil]\nkey=1"));
  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "1\r2"));
  EXPECT_EQ(ReadFile(path), "[upload]\nip=1.2.3.4\n");

  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "5.6.7.8"));
  EXPECT_EQ(ReadIniValue(path, "upload", "ip"), "1.2.3.4");

  EXPECT_FALSE(WriteIniValue(dir.File("no/such/dir.ini"), "a", "b", "c"));
}

}  // namespace
}  // namespace tavrel
