/*
 * Checks that IsWholeDatabase accepts a complete SQLite file and refuses cut, torn, padded or
 * foreign ones. ListDatabase has SQLite make real lists, which are then damaged in memory, while
 * Database sets chosen header fields over filler. IsWhole writes each candidate to a file and
 * hands over its descriptor. The second test covers a header whose page count is out of date.
 */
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

// Writes big-endian, as the SQLite header stores its numbers: 4096 in 2 bytes at 16 puts 0x10 at
// 16 and 0x00 at 17.
void Put(std::string* bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) {
    (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  }
}

// `size` bytes starting with a SQLite header that holds these fields.
std::string Database(std::uint32_t pageSizeField, std::uint32_t changeCounter,
                     std::uint32_t pageCount, std::uint32_t validFor, std::size_t size) {
  // At least 100 bytes while the fields are written, so that Put stays in range; the resize at the
  // end cuts to a smaller size such as 60.
  std::string bytes(std::max<std::size_t>(size, 100), '\x5A');
  bytes.replace(0, 16, std::string("SQLite format 3\0", 16));
  Put(&bytes, 16, pageSizeField, 2);
  Put(&bytes, 24, changeCounter, 4);
  Put(&bytes, 28, pageCount, 4);
  Put(&bytes, 92, validFor, 4);
  bytes.resize(size);
  return bytes;
}

bool IsWhole(const test::TempDir& dir, const std::string& bytes) {
  const std::string path = dir.File("list.db3");
  test::WriteFile(path, bytes);
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.valid() && IsWholeDatabase(fd.get());
}

// A list of `rows` rows whose ids start at `firstId`, with pages of `pageSize` bytes.
std::string ListDatabase(const test::TempDir& dir, int firstId, int rows, int pageSize = 4096) {
  // The name carries both values: a second call with the same pair in one folder would meet the
  // existing table.
  const std::string path =
      dir.File("made-" + std::to_string(firstId) + "-" + std::to_string(pageSize) + ".db3");
  std::string sql = "PRAGMA page_size=" + std::to_string(pageSize) +
                    "; CREATE TABLE list (id INTEGER PRIMARY KEY, entry); BEGIN;";
  for (int i = 0; i < rows; ++i) {
    sql += "INSERT INTO list VALUES (" + std::to_string(firstId + i) + ", hex(randomblob(150)));";
  }
  sample::ExecSql(path, sql + "COMMIT;");
  return test::ReadFile(path);
}

TEST(DatabaseImageTest, OnlyAWholeDatabaseCounts) {
  test::TempDir dir;
  const std::string list = ListDatabase(dir, 1, 400);
  const std::size_t pages = list.size() / 4096;
  ASSERT_GT(pages, 8u);
  // The same list a day later, rewritten by the server in place while it was being read.
  const std::string rewritten = ListDatabase(dir, 600, 400);
  // Equal sizes let pages be exchanged one for one, leaving size and page count as they were.
  ASSERT_EQ(rewritten.size(), list.size());
  std::string torn = rewritten;
  // Pages 1, 3, 5 and so on, counted from 0, come from the older list; the header page stays the
  // newer one's.
  for (std::size_t page = 1; page < pages; page += 2) {
    torn.replace(page * 4096, 4096, list, page * 4096, 4096);
  }
  std::string randomPages = list;
  for (std::size_t i = 4096; i < randomPages.size(); ++i) {
    randomPages[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  std::string zeroedAfterTheFirstPage = list;
  std::fill(zeroedAfterTheFirstPage.begin() + 4096, zeroedAfterTheFirstPage.end(), '\0');
  std::string login = "<html><head><title>Proxy login</title></head><body>Sign in</body></html>";
  // Padded to a full page, so its length alone does not give it away.
  login.resize(4096, ' ');
  std::string wrongMagic = list;
  wrongMagic[15] = ' ';
  // Database takes page size, change counter, page count, valid-for and length. SQLite relies on
  // the count only where counter and valid-for agree: 7 and 7 make the 3 pages binding, while 9
  // and 8 make the 3 stale, so 5 pages in the file are no contradiction.
  const struct {
    const char* what;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"a whole database", list, true},
      {"65536-byte pages, written as 1", ListDatabase(dir, 1, 50, 65536), true},
      {"cut at a page boundary", list.substr(0, list.size() - 4096), false},
      {"cut inside a page", list.substr(0, list.size() - 1), false},
      {"longer than counted", list + std::string(4096, '\0'), false},
      // The header and the size are right; only the pages say otherwise.
      {"pages of random bytes", randomPages, false},
      {"the first page whole, the rest zeros", zeroedAfterTheFirstPage, false},
      {"a torn read of a list rewritten in place", torn, false},
      {"pages as counted, of nothing", Database(4096, 7, 3, 7, 3 * 4096), false},
      {"stale count, whole pages of nothing", Database(1024, 9, 3, 8, 5 * 1024), false},
      {"stale count, part of a page", Database(1024, 9, 3, 8, 5 * 1024 + 100), false},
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
  for (const auto& c : cases) EXPECT_EQ(IsWhole(dir, c.bytes), c.whole) << c.what;
}

// A list from a writer that leaves the page count stale: whole, it counts; cut at a page
// boundary (a connection closed there), it does not.
TEST(DatabaseImageTest, AStaleCountIsCheckedPageByPage) {
  test::TempDir dir;
  const std::string path = dir.File("old.db3");
  std::string rows;
  for (int i = 0; i < 400; ++i) rows += "INSERT INTO t VALUES (" + std::to_string(i) + ", hex(randomblob(200)));";
  sample::ExecSql(path, "PRAGMA page_size=1024; CREATE TABLE t (a, b); BEGIN;" + rows + "COMMIT;");
  std::string bytes = test::ReadFile(path);
  ASSERT_GT(bytes.size(), 20u * 1024);
  Put(&bytes, 92, 0, 4);  // valid for a version that is not the current one
  // 12 KiB is exactly 12 pages of 1024 bytes, so the length divides evenly and only the pages
  // missing from the tree show the cut.
  for (const auto& [size, whole] : {std::pair{bytes.size(), true}, {std::size_t{12 * 1024}, false}}) {
    test::WriteFile(path, bytes.substr(0, size));
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(IsWholeDatabase(fd.get()), whole) << size;
  }
}

}  // namespace
}  // namespace tavrel
