#include "sync/device_summary.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "config/date_text.h"
#include "download/database_image.h"
#include "util/file_reader.h"
#include "util/folder_beneath.h"
#include "util/unique_fd.h"

namespace tavrel {

namespace {

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// The listing's own FROM and WHERE, so the count can never drift from what the list shows.
std::string CountQuery(RecordKind kind) {
  const std::string listing = PendingQuery(kind);
  const std::size_t from = listing.find(" FROM ");
  return "SELECT COUNT(*)" + listing.substr(from, listing.find(" ORDER BY ") - from);
}

Status Unreadable(const std::string& path, int sqliteCode) {
  return Status(StatusCode::kDatabaseUnopenable)
      .WithPath(path)
      .Because(Status(StatusCode::kRecordUnreadable).WithSqlite(sqliteCode & 0xFF));
}

// Counts the waiting records of every kind kept in the database at `path`, in one read
// transaction so that the counts are of one moment.
void CountIn(const DeviceLayout& device, const std::string& path,
             std::chrono::milliseconds busyWait, DeviceSummary* summary) {
  std::vector<std::pair<RecordKind, WaitingCount*>> kinds;
  for (int k = 0; k < kRecordKindCount; ++k) {
    const auto kind = static_cast<RecordKind>(k);
    if (KindDatabase(device, kind) == path) {
      kinds.emplace_back(kind, &summary->waiting[static_cast<std::size_t>(k)]);
    }
  }
  const auto failAll = [&kinds](const Status& why) {
    for (auto& [kind, waiting] : kinds) *waiting = {0, why};
  };
  if (const FileError placed = CheckConfinedFile(path, device.deviceRoot);
      placed != FileError::kNone) {
    return failAll(Status(StatusCode::kDatabaseUnopenable)
                       .WithPath(path)
                       .Because(FileStatus(placed, path)));
  }
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const Connection db(raw, sqlite3_close_v2);
  if (opened != SQLITE_OK) return failAll(Unreadable(path, opened));
  sqlite3_busy_timeout(db.get(), static_cast<int>(busyWait.count()));
  sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);

  Status locked;  // a lock waited out once is not waited out again for the next kind
  for (auto& [kind, waiting] : kinds) {
    if (!locked.ok()) {
      *waiting = {0, locked};
      continue;
    }
    sqlite3_stmt* rawStatement = nullptr;
    const std::string sql = CountQuery(kind);
    int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()),
                                &rawStatement, nullptr);
    const Statement count(rawStatement, sqlite3_finalize);
    // A statement the database cannot take (no such table) lists nothing, as the listing does.
    if ((rc & 0xFF) == SQLITE_ERROR) {
      *waiting = {};
      continue;
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(count.get());
    if (rc == SQLITE_ROW) {
      *waiting = {static_cast<int>(sqlite3_column_int64(count.get(), 0)), {}};
      continue;
    }
    *waiting = {0, Unreadable(path, rc)};
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) locked = waiting->why;
  }
}

ListCopy CopyOf(int folder, const std::string& file, const std::string& today) {
  ListCopy copy;
  struct stat st {};
  if (folder < 0) return copy;
  // Never waits: a FIFO put where a list belongs is not opened for reading.
  const UniqueFd fd(::openat(folder, file.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return copy;
  copy.present = true;
  copy.size = static_cast<std::uint64_t>(st.st_size);
  copy.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  std::tm local{};
  // A file of today that is no whole database (a header alone, a cut copy) is no list of today.
  copy.today = ::localtime_r(&st.st_mtim.tv_sec, &local) && FormatDayText(local) == today &&
               HasWholeDatabaseSize(fd.get());
  return copy;
}

}  // namespace

DeviceSummary SummarizeDevice(const DeviceLayout& device, const std::string& today,
                              std::chrono::milliseconds busyWait) {
  DeviceSummary summary;
  CountIn(device, device.dezDb, busyWait, &summary);
  if (device.checkDb != device.dezDb) CountIn(device, device.checkDb, busyWait, &summary);

  // Where the download job puts the lists: the folder reached from the root through no link.
  // Without a folder setting there is no such place (never the root itself).
  const std::string& root = device.deviceRoot;
  const bool beneath = device.blacklistFolder.size() > root.size() &&
                       device.blacklistFolder.compare(0, root.size(), root) == 0;
  const UniqueFd folder =
      beneath ? OpenFolderBeneath(root, device.blacklistFolder.substr(root.size())) : UniqueFd();
  for (std::size_t i = 0; i < kBlacklists.size(); ++i) {
    summary.lists[i] = CopyOf(folder.get(), std::string(kBlacklists[i].name) + ".db3", today);
  }
  return summary;
}

}  // namespace tavrel
