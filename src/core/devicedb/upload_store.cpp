#include "devicedb/upload_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "config/date_text.h"

namespace tavrel {

namespace {

Status ChangeFailed(int code) {
  return Status(StatusCode::kDatabaseChangeFailed).WithSqlite(code);
}

// Runs `sql` with `rowid` bound where it asks for one and reads the numbers of its one row.
int ReadNumbers(sqlite3* db, const std::string& sql, std::int64_t rowid,
                std::vector<double>* numbers) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code == SQLITE_OK && sqlite3_bind_parameter_count(statement) > 0) {
    code = sqlite3_bind_int64(statement, 1, rowid);
  }
  if (code == SQLITE_OK) code = sqlite3_step(statement);
  numbers->clear();
  if (code == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      numbers->push_back(sqlite3_column_double(statement, i));
    }
    code = SQLITE_OK;
  } else if (code == SQLITE_DONE) {
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return code;
}

}  // namespace

// The census of a table's records: kinds 0–2 the count and rowid total of its waiting rows and
// of its marked ones; kinds 3–4 the count and rowid total of its rows. The last column says
// whether the row (bound) is marked, or still there.
std::string UploadStore::Census(const KindFacts& facts) {
  const std::string table = facts.table;
  if (facts.inCheckDb) {
    return "SELECT count(*),total(rowid),(SELECT count(*) FROM " + table + " WHERE rowid=?1) FROM " +
           table;
  }
  return "SELECT total(F_ISUPLOAD='0'),total(CASE WHEN F_ISUPLOAD='0' THEN rowid END),"
         "total(F_ISUPLOAD='1'),total(CASE WHEN F_ISUPLOAD='1' THEN rowid END),"
         "(SELECT count(*) FROM " + table + " WHERE rowid=?1 AND F_ISUPLOAD='1') FROM " + table;
}

// Whether, between the censuses `before` and `after`, the row at `rowid` and no other record of
// the table changed its mark (or went): a trigger may write elsewhere, or other columns of the
// row, but not settle or unsettle another record.
bool UploadStore::OnlyThisRowSettled(const KindFacts& facts, const std::vector<double>& before,
                                     const std::vector<double>& after, std::int64_t rowid) {
  const auto id = static_cast<double>(rowid);
  if (facts.inCheckDb) {
    return before.size() == 3 && after.size() == 3 && after[0] == before[0] - 1 &&
           after[1] == before[1] - id && after[2] == 0;
  }
  return before.size() == 5 && after.size() == 5 && after[0] == before[0] - 1 &&
         after[1] == before[1] - id && after[2] == before[2] + 1 && after[3] == before[3] + id &&
         after[4] == 1;
}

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
  CSqlStatement triggers(m_db, "SELECT count(*) FROM sqlite_master WHERE type='trigger'");
  // Unknown counts as some: the census below is then taken.
  m_hasTriggers = !triggers.NextRow() || triggers.ColumnInt64(0) != 0;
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
  // What the marks of the table come to before and after: with a trigger about, sqlite3_changes
  // counts its writes elsewhere too, and only the table's marks tell whether they reached other
  // records.
  std::vector<double> before, after;
  if (m_hasTriggers) {
    if (const int read = ReadNumbers(m_db.handle(), Census(facts), row.rowid, &before);
        read != SQLITE_OK) {
      sqlite3_finalize(statement);
      return ChangeFailed(read);
    }
  }
  const sqlite3_int64 changesBefore = sqlite3_total_changes64(m_db.handle());
  code = sqlite3_step(statement);
  const sqlite3_int64 changed = sqlite3_total_changes64(m_db.handle()) - changesBefore;
  const int direct = sqlite3_changes(m_db.handle());
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) {
    return ChangeFailed(code);
  }
  if (direct == 0 || changed == 0) return Status(StatusCode::kRowNotChanged);
  if (!m_hasTriggers) {
    if (changed != 1) return Status(StatusCode::kMarkReachedOtherRows).WithNumber(changed);
  } else {
    if (const int read = ReadNumbers(m_db.handle(), Census(facts), row.rowid, &after);
        read != SQLITE_OK) {
      return ChangeFailed(read);
    }
    if (!OnlyThisRowSettled(facts, before, after, row.rowid)) {
      return Status(StatusCode::kMarkReachedOtherRows).WithNumber(changed);
    }
  }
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
