/*
 * Checks that ReadFileBounded returns a file's whole contents within a size limit, and otherwise
 * an error that leaves the caller's string as it was. One table covers ordinary files, special
 * files and links; a second test reads from /proc, where the reported size is no guide.
 */
#include "util/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(FileReaderTest, ReadsWholeRegularFilesWithinTheirBounds) {
  TempDir dir, outside;
  // The length is given because the text starts with a null byte, at which the plain constructor
  // would stop.
  const std::string binary("\0\x01\xFFjpeg", 7);
  WriteFile(dir.File("photo"), binary);
  WriteFile(dir.File("empty"), "");
  test::MakeDirs(dir.File("folder"));
  // Opening a FIFO for reading normally waits for a writer, so a reader that blocks would hang
  // here.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  WriteFile(outside.File("shadow"), "secret");
  ASSERT_EQ(::symlink(outside.File("shadow").c_str(), dir.File("link").c_str()), 0);
  const struct {
    const char* what;
    std::string path;
    std::size_t maxBytes;
    std::string confineTo;
    FileError error;
    std::string contents;  // "untouched" unless read
  } cases[] = {
      {"binary", dir.File("photo"), 7, "", FileError::kNone, binary},
      {"empty", dir.File("empty"), 7, "", FileError::kNone, ""},
      {"past the bound", dir.File("photo"), 6, "", FileError::kTooLarge, "untouched"},
      {"missing", dir.File("missing"), 7, "", FileError::kMissing, "untouched"},
      {"a folder", dir.File("folder"), 7, "", FileError::kNotRegular, "untouched"},
      {"a FIFO nobody writes to", dir.File("fifo"), 7, "", FileError::kNotRegular, "untouched"},
      {"a link off the folder", dir.File("link"), 7, dir.path(), FileError::kOffRoot, "untouched"},
      {"the same link, unconfined", dir.File("link"), 7, "", FileError::kNone, "secret"},
  };
  for (const auto& c : cases) {
    std::string contents = "untouched";
    EXPECT_EQ(ReadFileBounded(c.path, c.maxBytes, &contents, c.confineTo), c.error) << c.what;
    EXPECT_EQ(contents, c.contents) << c.what;
  }
}

TEST(FileReaderTest, FilesThatReportNoSizeAreReadToTheEnd) {
  std::string mounts;
  ASSERT_EQ(ReadFileBounded("/proc/self/mounts", 16 * 1024 * 1024, &mounts), FileError::kNone);
  EXPECT_FALSE(mounts.empty());
  // The reported size is 0, so the limit has to be applied to the bytes actually read.
  EXPECT_EQ(ReadFileBounded("/proc/self/mounts", 1, &mounts), FileError::kTooLarge);
}

}  // namespace
}  // namespace tavrel
