/*
 * Builds a throwaway SQLite database in memory and returns its bytes as a file would hold them.
 * MakeListImage adds rows of seeded bytes inside one open transaction, asking PageCount after each
 * row whether the target is met, then commits and serializes. The small deleter types let each
 * early return release what SQLite has handed out.
 */
#include "list_image.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <random>

namespace tavrel::sim {

namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
struct FreeImage {
  void operator()(unsigned char* bytes) const { sqlite3_free(bytes); }
};

// Small enough that the last row overshoots the size asked for by a page at most.
constexpr std::size_t kRowBytes = 1000;

std::int64_t PageCount(sqlite3_stmt* count) {
  const std::int64_t pages = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
  sqlite3_reset(count);
  return pages;
}

}  // namespace

std::string MakeListImage(std::size_t bytes, unsigned seed) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before `opened` is checked, since SQLite can hand back a handle that needs closing even
  // when opening fails.
  const std::unique_ptr<sqlite3, CloseDb> db(raw);
  // The page size has to be set while the database is still empty, hence before CREATE TABLE.
  const std::string setup = "PRAGMA page_size=" + std::to_string(kListPageBytes) +
                            ";CREATE TABLE list(id INTEGER PRIMARY KEY,entry BLOB);BEGIN";
  if (opened != SQLITE_OK ||
      sqlite3_exec(raw, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return {};
  }
  sqlite3_stmt* rawInsert = nullptr;
  if (sqlite3_prepare_v2(raw, "INSERT INTO list(entry) VALUES(?)", -1, &rawInsert, nullptr) !=
      SQLITE_OK) {
    return {};
  }
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> insert(rawInsert);
  sqlite3_stmt* rawCount = nullptr;
  if (sqlite3_prepare_v2(raw, "PRAGMA page_count", -1, &rawCount, nullptr) != SQLITE_OK) return {};
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> count(rawCount);
  std::mt19937 random(seed);
  std::string row(kRowBytes, '\0');
  // Rounds up to whole pages: 10000 bytes give 14095 / 4096 = 3 pages, 12288 bytes.
  const auto wanted = static_cast<std::int64_t>((bytes + kListPageBytes - 1) / kListPageBytes);
  for (std::int64_t pages = PageCount(rawCount); pages >= 0 && pages < wanted;
       pages = PageCount(rawCount)) {
    for (char& byte : row) byte = static_cast<char>(random() & 0xFF);
    // SQLITE_STATIC lets SQLite read `row` in place, so it is refilled only after the statement
    // was reset.
    sqlite3_bind_blob(rawInsert, 1, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
    if (sqlite3_step(rawInsert) != SQLITE_DONE) return {};
    sqlite3_reset(rawInsert);
  }
  if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return {};
  sqlite3_int64 size = 0;
  const std::unique_ptr<unsigned char, FreeImage> image(sqlite3_serialize(raw, "main", &size, 0));
  if (!image) return {};
  return std::string(reinterpret_cast<const char*>(image.get()), static_cast<std::size_t>(size));
}

}  // namespace tavrel::sim
