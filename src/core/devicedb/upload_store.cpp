#include "devicedb/upload_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include "config/date_text.h"

namespace tavrel {

namespace {

Status ChangeFailed(int code) {
  return Status(StatusCode::kDatabaseChangeFailed).WithSqlite(code);
}

}  // namespace

UploadStore::~UploadStore() { Rollback(); }

Status UploadStore::Open(const DeviceLayout& device, RecordKind kind) {
  m_kind = kind;
  const std::string& path = KindDatabase(device, kind);
  if (!m_db.Open(path, device.deviceRoot)) {
    return Status(StatusCode::kDatabaseUnopenable).WithPath(path);
  }
  // SQLite would only find this at the first change; a read-only mount is clearer said so.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (sqlite3_db_readonly(m_db.handle(), "main") == 1 ||
      ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    return Status(StatusCode::kDatabaseReadOnly).WithPath(path);
  }
  CSqlStatement mode(m_db, "PRAGMA journal_mode");
  m_writeAheadLog = mode.NextRow() && mode.ColumnText(0) == "wal";
  return {};
}

Status UploadStore::Execute(const char* sql) {
  const int code = sqlite3_exec(m_db.handle(), sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return ChangeFailed(code);
  return {};
}

Status UploadStore::Begin() {
  Rollback();
  // IMMEDIATE: the write lock is taken now, not at the change, so that nobody can take it
  // between this record's read and its mark.
  if (Status begun = Execute("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  m_inTransaction = true;
  return {};
}

Status UploadStore::SettleRow(const RecordRow& row) {
  const KindFacts& facts = FactsOf(m_kind);
  const std::string sql =
      facts.inCheckDb
          ? std::string("DELETE FROM ") + facts.table + " WHERE rowid=?"
          // OR ABORT: a constraint declared ON CONFLICT REPLACE would otherwise delete other
          // rows unseen (deletions it makes are counted nowhere).
          : std::string("UPDATE OR ABORT ") + facts.table +
                " SET F_ISUPLOAD='1',F_UPLOADTIME=? WHERE rowid=? AND F_ISUPLOAD='0'";
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(m_db.handle(), sql.c_str(), static_cast<int>(sql.size()),
                                &statement, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement);
    return ChangeFailed(code);
  }
  int parameter = 1;
  const std::string now = GetNowText();
  if (!facts.inCheckDb) {
    sqlite3_bind_text(statement, parameter++, now.data(), static_cast<int>(now.size()),
                      SQLITE_TRANSIENT);
  }
  sqlite3_bind_int64(statement, parameter, row.rowid);
  // sqlite3_changes() leaves out what triggers did; the connection's total does not.
  const sqlite3_int64 before = sqlite3_total_changes64(m_db.handle());
  code = sqlite3_step(statement);
  const sqlite3_int64 changed = sqlite3_total_changes64(m_db.handle()) - before;
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) {
    return ChangeFailed(code);
  }
  if (changed == 0) return Status(StatusCode::kRowNotChanged);
  if (changed != 1) return Status(StatusCode::kMarkReachedOtherRows).WithNumber(changed);
  // A write-ahead log takes the change only at the commit: written out now, a full medium is
  // found before the record leaves. (A rollback journal has taken it already.)
  if (m_writeAheadLog) {
    if (const int flushed = sqlite3_db_cacheflush(m_db.handle()); flushed != SQLITE_OK) {
      return ChangeFailed(flushed);
    }
  }
  return {};
}

Status UploadStore::Commit() {
  if (!m_inTransaction) return Status(StatusCode::kNoChangeToCommit);
  Status committed = Execute("COMMIT");
  // A failed COMMIT may leave the transaction open (busy): it must not stay so.
  if (!committed.ok()) {
    Rollback();
    return committed;
  }
  m_inTransaction = false;
  return {};
}

void UploadStore::Rollback() {
  if (!m_inTransaction) return;
  m_inTransaction = false;
  if (sqlite3_get_autocommit(m_db.handle()) == 0) {
    sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace tavrel
