#include "download/database_image.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "sample_device.h"
#include "support/temp_dir.h"
#include "util/unique_fd.h"

namespace tavrel {
namespace {

void Put(std::string* bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) {
    (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  }
}

// `size` bytes starting with a SQLite header that holds these fields.
std::string Database(std::uint32_t pageSizeField, std::uint32_t changeCounter,
                     std::uint32_t pageCount, std::uint32_t validFor, std::size_t size) {
  std::string bytes(std::max<std::size_t>(size, 100), '\x5A');
  bytes.replace(0, 16, std::string("SQLite format 3\0", 16));
  Put(&bytes, 16, pageSizeField, 2);
  Put(&bytes, 24, changeCounter, 4);
  Put(&bytes, 28, pageCount, 4);
  Put(&bytes, 92, validFor, 4);
  bytes.resize(size);
  return bytes;
}

TEST(DatabaseImageTest, OnlyAWholeDatabaseCounts) {
  std::string login = "<html><head><title>Proxy login</title></head><body>Sign in</body></html>";
  login.resize(4096, ' ');
  std::string wrongMagic = Database(4096, 1, 2, 1, 8192);
  wrongMagic[15] = ' ';
  const struct {
    const char* what;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"pages as counted", Database(4096, 7, 3, 7, 3 * 4096), true},
      {"cut at a page boundary", Database(4096, 7, 3, 7, 2 * 4096), false},
      {"cut inside a page", Database(4096, 7, 3, 7, 3 * 4096 - 1), false},
      {"longer than counted", Database(4096, 7, 3, 7, 4 * 4096), false},
      {"65536-byte pages, written as 1", Database(1, 2, 2, 2, 2 * 65536), true},
      {"stale count, whole pages of nothing", Database(1024, 9, 3, 8, 5 * 1024), false},
      {"stale count, part of a page", Database(1024, 9, 3, 8, 5 * 1024 + 100), false},
      {"no count, whole pages of nothing", Database(512, 4, 0, 4, 3 * 512), false},
      {"no count, part of a page", Database(512, 4, 0, 4, 3 * 512 + 1), false},
      {"page size not a power of two", Database(3000, 1, 1, 1, 3000), false},
      {"page size below 512", Database(256, 1, 2, 1, 512), false},
      {"page size 0", Database(0, 1, 1, 1, 4096), false},
      {"header only", Database(4096, 1, 1, 1, 100), false},
      {"shorter than a header", Database(4096, 1, 1, 1, 60), false},
      {"magic without its NUL", wrongMagic, false},
      {"a proxy's login page", login, false},
      {"empty", "", false},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("list.db3");
    test::WriteFile(path, c.bytes);
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(IsWholeDatabase(fd.get()), c.whole) << c.what;
  }
}

// A list from a writer that leaves the page count stale: whole, it counts; cut at a page
// boundary (a connection closed there), it does not.
TEST(DatabaseImageTest, AStaleCountIsCheckedPageByPage) {
  test::TempDir dir;
  const std::string path = dir.File("old.db3");
  std::string rows;
  for (int i = 0; i < 400; ++i) rows += "INSERT INTO t VALUES (" + std::to_string(i) + ", hex(randomblob(200)));";
  sample::ExecSql(path, "PRAGMA page_size=1024; CREATE TABLE t (a, b);" + rows);
  std::string bytes = test::ReadFile(path);
  ASSERT_GT(bytes.size(), 20u * 1024);
  Put(&bytes, 92, 0, 4);  // valid for a version that is not the current one
  for (const auto& [size, whole] : {std::pair{bytes.size(), true}, {std::size_t{12 * 1024}, false}}) {
    test::WriteFile(path, bytes.substr(0, size));
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(IsWholeDatabase(fd.get()), whole) << size;
  }
}

}  // namespace
}  // namespace tavrel
