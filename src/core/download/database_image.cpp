#include "download/database_image.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavrel {

namespace {

constexpr std::size_t kHeaderBytes = 100;
constexpr char kMagic[16] = "SQLite format 3";  // the closing NUL is part of it

std::uint32_t BigEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A power of two from 512 to 65536, which is written as 1; 0 for anything else.
std::uint32_t PageSize(const unsigned char* header) {
  const std::uint32_t written = BigEndian(header + 16, 2);
  const std::uint32_t size = written == 1 ? 65536 : written;
  return size >= 512 && (size & (size - 1)) == 0 ? size : 0;
}

bool ReadHeader(int fd, std::array<unsigned char, kHeaderBytes>* header) {
  std::size_t got = 0;
  while (got < header->size()) {
    const ssize_t n = ::pread(fd, header->data() + got, header->size() - got,
                              static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// SQLite's own look at every page: whether each page the database refers to is there.
bool PassesQuickCheck(int fd) {
  const std::string uri = "file:/proc/self/fd/" + std::to_string(fd) + "?immutable=1";
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      const unsigned char* answer = sqlite3_column_text(check, 0);
      ok = answer && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0;
    }
    sqlite3_finalize(check);
  }
  sqlite3_close_v2(db);
  return ok;
}

}  // namespace

bool HasDatabaseHeader(int fd) {
  std::array<unsigned char, kHeaderBytes> header{};
  return ReadHeader(fd, &header) && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 &&
         PageSize(header.data()) != 0;
}

bool HasWholeDatabaseSize(int fd) {
  struct stat st {};
  std::array<unsigned char, kHeaderBytes> header{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadHeader(fd, &header)) return false;
  if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::uint32_t pageSize = PageSize(header.data());
  if (pageSize == 0) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint32_t changeCounter = BigEndian(header.data() + 24, 4);
  const std::uint32_t pageCount = BigEndian(header.data() + 28, 4);
  const std::uint32_t validFor = BigEndian(header.data() + 92, 4);
  // Writers older than the page count field leave it stale, and then the version-valid-for
  // number lags the change counter: only a whole number of pages can be asked for.
  if (pageCount != 0 && validFor == changeCounter) {
    return size == static_cast<std::uint64_t>(pageCount) * pageSize;
  }
  return size != 0 && size % pageSize == 0;
}

// The size says nothing of what the pages hold: a list torn while the server rewrote it, or
// zeroed on its way, is found by SQLite alone.
bool PagesAreWhole(int fd) { return PassesQuickCheck(fd); }

bool IsWholeDatabase(int fd) { return HasWholeDatabaseSize(fd) && PagesAreWhole(fd); }

}  // namespace tavrel
